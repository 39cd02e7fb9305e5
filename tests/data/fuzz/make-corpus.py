#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: one valid input of every form each format has,
plus a few near misses. Run from this folder; the files it writes are kept in the repository."""
import os


def cld_line(address, data):
    return "%04X%02X" % (address, len(data)) + "".join("%02X" % b for b in data)


def cld_file(lines, head="27250000", comment="MY RADIO", maprev="3", eol="\r\n"):
    out = [head]
    if comment is not None:
        out.append("#Comment=" + comment)
    if maprev is not None:
        out.append("#MapRev=" + maprev)
    out += lines
    return eol.join(out) + eol


def aligned(first, last, seed=0):
    """Data lines for first..last, cut at 16-byte boundaries as the writer cuts them."""
    lines, a = [], first
    while a <= last:
        n = min(16 - a % 16, last - a + 1)
        lines.append(cld_line(a, [(a + i + seed) & 0xFF for i in range(n)]))
        a += n
    return lines


def frame_data(address, data):
    body = [address >> 8, address & 0xFF, len(data)] + list(data)
    body.append((0x100 - sum(body) & 0xFF) & 0xFF)
    return b"\xFE\xEF\xEE\xE4" + "".join("%02X" % b for b in body).encode() + b"\xFD"


def frame_end(frames, count=True):
    text = b"Vexa Inc." + (("%02X" % (frames & 0xFF)).encode() if count else b"")
    return b"\xFE\xEF\xEE\xE5" + text


def write(folder, name, content):
    os.makedirs(folder, exist_ok=True)
    if isinstance(content, str):
        content = content.encode("ascii")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


# Clone files. The fuzz target checks completeness against 0x0000-0x002F and 0x0100-0x010F
# when the file's length is odd; pad_odd() makes it so with a trailing comment line.
def pad_odd(text, eol="\r\n"):
    return text if len(text) % 2 else text + "#" + eol


def pad_even(text, eol="\r\n"):
    return text if len(text) % 2 == 0 else text + "#" + eol


complete = aligned(0x0000, 0x002F) + aligned(0x0100, 0x010F)
write("cldfile", "complete_checked.icf", pad_odd(cld_file(complete)))
write("cldfile", "complete_unchecked.icf", pad_even(cld_file(complete)))
write("cldfile", "short_lines_lf.icf", cld_file(aligned(0x0005, 0x0012), eol="\n", comment=""))
write("cldfile", "no_maprev.icf", cld_file(aligned(0x0000, 0x000F), maprev=None))
write("cldfile", "maprev_refused.icf", cld_file(aligned(0x0000, 0x000F), maprev="4"))
write("cldfile", "comments_between.icf",
      cld_file([aligned(0x0010, 0x001F)[0], "#MapRev=2", "#note", aligned(0x0010, 0x001F, 7)[0]]))
write("cldfile", "count_255.icf", cld_file([cld_line(0x0200, list(range(255)))]))
write("cldfile", "image_end.icf", cld_file(aligned(0x8FF0, 0x8FFF)))
write("cldfile", "missing_part.icf", pad_odd(cld_file(aligned(0x0000, 0x002F))))
write("cldfile", "outside_ranges.icf",
      pad_odd(cld_file(complete + aligned(0x0040, 0x004F))))

# Received frames: data records and the end record, as a radio sends them after a read request.
full = [frame_data(a, [(a + i) & 0xFF for i in range(16)]) for a in range(0, 0x100, 16)]
write("frames", "complete_read.bin", b"".join(full) + frame_end(len(full)))
write("frames", "one_record.bin", full[0])
write("frames", "short_record_then_end.bin", frame_data(0x0010, [1, 2, 3]) + frame_end(1))
write("frames", "end_count_wrong.bin", full[0] + frame_end(5))
write("frames", "end_without_count.bin", full[0] + frame_end(1, count=False))
write("frames", "record_at_image_end.bin", frame_data(0x01F0, [0xAA] * 16) + frame_end(1))
write("frames", "bad_checksum.bin", full[0][:-3] + b"00\xFD")
