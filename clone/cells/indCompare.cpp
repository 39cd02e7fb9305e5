#include "clone/cells/indCompare.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <tuple>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/cmcSegment.h"
#include "clone/cells/indActiveCell.h"
#include "clone/cells/indFieldCaptions.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indDocument.h"
#include "clone/model/indNormalize.h"
#include "clone/model/indWorkArea.h"

namespace {

bool Starts(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

// One cell of the walk: where the handler finds it and what the windows answer about it.
struct WalkCell {
    int32_t category = CT_Null;
    int32_t key = 0;
    int32_t row = 0;
    int32_t list = -1;  // the list the window shows (question 31), -1 none
    char letter = 0;    // the sheet's first letter (question 40)
};

// How the walk serves a key: its category and list. Keys of set windows (repeaters, talk
// groups, black list), channel operations and the character editor are left out: their bytes
// are still compared, as address ranges.
struct Place {
    bool shown = false;
    int32_t category = CT_Null;
    int32_t list = -1;
    bool channel = false;
};

Place PlaceOf(int32_t key) {
    const std::string_view n = cmcCellNames::KeyName(key);
    if (Starts(n, "CL_Mch_")) return {true, CT_Mch, 0, true};
    if (Starts(n, "CL_Seed_")) return {true, CT_SeedFreq, wa::kListSeeds, false};
    if (Starts(n, "CL_Asid_")) return {true, CT_AsidText, wa::kListStations, false};
    if (Starts(n, "CL_DtmfEn_") || Starts(n, "CL_Flex_DtmfEn_"))
        return {true, CT_DTMF_Enc, wa::kListEncoders, false};
    if (Starts(n, "CL_DtmfDe_") || Starts(n, "CL_Flex_DtmfDe_"))
        return {true, CT_DTMF_Dec, wa::kListDecoders, false};
    if (Starts(n, "CL_Rpt_") || Starts(n, "CL_Grp_") || Starts(n, "CL_BlackList_") ||
        Starts(n, "CL_MchOp_") || Starts(n, "CL_CEdit") || Starts(n, "CL_Flex"))
        return {};
    return {true, CT_Null, -1, false};
}

// The sheet named for a key that no sheet shows.
constexpr std::string_view kNoSheet = "Settings";

// The channel systems' sheet letters, by system number (the tree's links carry them).
const char kLetters[wa::kSystemCount] = {'P', 'L', 'C', 'T'};

// The handler's view of the main window during the walk: the document being served and the
// answers to its questions; nothing is opened or run.
class WalkHost : public indQuietHost {
  public:
    indDocument* document = nullptr;
    WalkCell current;

    indDocument& Document() override { return *document; }

    static void Answer(void* user, const cmcEvent& e) {
        auto& self = *static_cast<WalkHost*>(user);
        cmcEvMan* man = cmcEvMan::Instance();
        if (e.mode != cmcEvMan::kQuestion || !man) return;
        if (e.number == kEvAskListNumber) man->Answer(self.current.list);
        if (e.number == kEvAskSheetLetter) man->Answer(self.current.letter);
        if (e.number == kEvCurrentChannel) man->Answer(0);
    }
};

// Sets up host, questions and list state for the walk and restores them afterwards.
class WalkScope {
  public:
    WalkScope() : m_oldHost(indActiveCell::Host()), m_oldState(ChannelListState()) {
        if (!cmcEvMan::Instance()) m_ownEvents = std::make_unique<cmcEvMan>();
        cmcEvMan::Instance()->Subscribe(&WalkHost::Answer, &host);
        indActiveCell::SetHost(&host);
        ChannelListState() = {};
    }
    ~WalkScope() {
        cmcEvMan::Instance()->Unsubscribe(&WalkHost::Answer, &host);
        indActiveCell::SetHost(m_oldHost);
        ChannelListState() = m_oldState;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    // The text the handler shows for a cell of the document (with its segment pattern, so
    // that two names painted alike but stored differently still differ).
    // The handler may limit a value it shows: document is a copy made for the walk.
    std::string Show(indDocument& document, const WalkCell& c, std::string* pattern) {
        host.document = &document;
        host.current = c;
        cmcCellObj cell;
        cell.category = c.category;
        cell.key = c.key;
        cell.argument = c.row;
        cmcCellCanvas canvas;
        cmcCellCapsule cap;
        static int view = 0;
        cap.ownerView = &view;
        cap.keyCode = cmcCellCapsule::kKeyNone;
        cap.cell = &cell;
        cap.canvas = &canvas;
        indActiveCell::Serve(cap, false);
        // A text painted as segments (channel names) shows as its editing form, the text the
        // segment editor opens on (Enter only asks for that editor; nothing changes).
        if (cap.displayText.empty() && canvas.segmentChars > 0) {
            std::string edit;
            bool asked = false;
            struct Catch {
                std::string* text;
                bool* asked;
                static void Take(void* data, cmcCellCapsule&, const cmcEditRequest& r) {
                    auto* self = static_cast<Catch*>(data);
                    if (r.kind != cmcEditRequest::kSegmentEditor) return;
                    self->text->assign(r.text);
                    *self->asked = true;
                }
            } take{&edit, &asked};
            cmcCellCanvas editCanvas;
            cmcCellCapsule enter;
            enter.ownerView = &view;
            enter.keyCode = cmcCellCapsule::kKeyEnter;
            enter.cell = &cell;
            enter.canvas = &editCanvas;
            enter.editCallback = &Catch::Take;
            enter.editData = &take;
            indActiveCell::Serve(enter, false);
            if (asked) {
                while (!edit.empty() && edit.back() == ' ') edit.pop_back();
                return edit;
            }
        }
        // Else read back through the font.
        if (cap.displayText.empty() && canvas.segmentChars > 0) {
            std::string text;
            for (int i = 0; i < canvas.segmentChars && i < cmcCellCanvas::kMaxSegmentChars; ++i) {
                char ch = '?';
                for (int code = 32; code < 128; ++code) {
                    if (cmcSegment::FontPattern(uint8_t(code)) == canvas.segments[i]) {
                        ch = char(code);
                        break;
                    }
                }
                text += ch;
            }
            while (!text.empty() && text.back() == ' ') text.pop_back();
            cap.displayText = text;
        }
        if (pattern) {
            pattern->clear();
            for (int i = 0; i < canvas.segmentChars && i < cmcCellCanvas::kMaxSegmentChars; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", canvas.segments[i]);
                *pattern += hex;
            }
        }
        return cap.displayText;
    }
    std::string Key(indDocument& document, const WalkCell& c) {
        std::string pattern;
        std::string text = Show(document, c, &pattern);
        return text + '\x01' + pattern;
    }

    WalkHost host;

  private:
    indCellHost* m_oldHost;
    cmcChannelListState m_oldState;
    std::unique_ptr<cmcEvMan> m_ownEvents;
};

std::string Clean(std::string s) {
    for (char& ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

std::string Hex(const cmcEeprom& image, int32_t first, int32_t last) {
    std::string out;
    for (int32_t a = first; a <= last && out.size() < 96; ++a) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", image.GetByte(a));
        out += hex;
    }
    if (last - first + 1 > 48) out += "...";
    return out;
}

// Whether the run first..last of b's radio image pb is computed from other bytes when b is
// prepared for writing: pb with a's bytes pa at the run, loaded and prepared again.
bool Derived(const indDocument& b, const cmcEeprom& pa, const cmcEeprom& pb, int32_t first,
             int32_t last) {
    const int32_t n = last - first + 1;
    cmcEeprom trial;
    trial.Assign(pb);
    trial.WriteBlock(first, pa.Data() + first, n);
    normalize::Normalize(trial, b.Initial(), false);
    if (!normalize::Normalize(trial, b.Initial(), true)) return false;
    return std::memcmp(trial.Data() + first, pb.Data() + first, size_t(n)) == 0;
}

}  // namespace

std::string indDifference::Line() const {
    return Clean(sheet) + '\t' + Clean(caption) + '\t' + Clean(a) + '\t' + Clean(b);
}

std::vector<indDifference> indCompare::Run(const indDocument& a, const indDocument& b) {
    std::vector<indDifference> out;
    WalkScope walk;
    // The cells are served against copies: showing a value the handler holds out of range
    // limits it in the image (a maker setting stored as 0), and neither document may change.
    indDocument viewA, viewB;
    viewA.Working().Assign(a.Working());
    viewB.Working().Assign(b.Working());

    // Every cell of the walk, rows up to the longer list of the two, with where the sheets
    // show it (nullptr: no sheet does).
    const indFieldCaptions& captions = indFieldCaptions::Get();
    std::vector<WalkCell> cells;
    std::vector<const indFieldCaptions::Place*> places;
    for (int32_t key = 0; key < CL_Count; ++key) {
        const Place p = PlaceOf(key);
        if (!p.shown) continue;
        if (p.category == CT_Null) {
            cells.push_back({CT_Null, key, 0, -1, 0});
            places.push_back(captions.Find(key));
            continue;
        }
        for (int s = 0; s < (p.channel ? wa::kSystemCount : 1); ++s) {
            const int32_t list = p.channel ? wa::kListSystem0 + s : p.list;
            const char letter = p.channel ? kLetters[s] : char(0);
            // A field the system's sheet has no column for is not the system's.
            if (p.channel && indFieldCaptions::HiddenColumn(letter, false, key)) continue;
            const indFieldCaptions::Place* place = captions.Find(key, letter);
            // A list key that no sheet shows in its rows (an item of a selection popup, a
            // count shown beside the list) is no row's field: listed for every row it would
            // repeat one value, or a byte a row's own cell already shows. Its bytes are still
            // compared, as address ranges.
            if (!place) continue;
            const int rows =
                std::max(wa::ListCount(a.Working(), list), wa::ListCount(b.Working(), list));
            for (int row = 0; row < rows; ++row) {
                cells.push_back({p.category, key, row, list, letter});
                places.push_back(place);
            }
        }
    }
    std::vector<size_t> differing;
    std::vector<std::tuple<int32_t, int32_t, int32_t, size_t>> order;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (walk.Key(viewA, cells[i]) == walk.Key(viewB, cells[i])) continue;
        indDifference d;
        const WalkCell& c = cells[i];
        d.a = walk.Show(viewA, c, nullptr);
        d.b = walk.Show(viewB, c, nullptr);
        // Shown alike (a pattern or a byte behind the text differs): the bytes are reported as
        // a range below, so nothing hides.
        if (d.a == d.b) continue;
        differing.push_back(i);
        // The sheet as the tree names it (a list sheet with the row), the cell's caption there;
        // a key no sheet shows goes by its name.
        const indFieldCaptions::Place* place = places[i];
        d.sheet = place ? place->sheet : std::string(kNoSheet);
        if (c.list >= 0) d.sheet += ", row " + std::to_string(c.row + 1);
        d.caption = captions.Caption(c.key);
        if (place) d.link = place->link;
        d.category = c.category;
        d.key = c.key;
        d.row = c.row;
        d.sheetLetter = c.letter;
        // In the order the sheets show them: tree order, row, place on the sheet; fields that no
        // sheet shows last.
        order.push_back({place ? place->sheetOrder : INT32_MAX, c.row,
                         place ? place->position : c.key, out.size()});
        out.push_back(std::move(d));
    }

    std::sort(order.begin(), order.end());
    std::vector<indDifference> sorted;
    std::vector<size_t> sortedDiffering;
    for (const auto& o : order) {
        sorted.push_back(std::move(out[std::get<3>(o)]));
        sortedDiffering.push_back(differing[std::get<3>(o)]);
    }
    out = std::move(sorted);
    differing = std::move(sortedDiffering);

    // The radio's memory as each document would be written, compared byte for byte; a run
    // counts as shown when taking it alone from b changes one of the differing cells.
    cmcEeprom pa, pb;
    a.PrepareWrite(pa);
    b.PrepareWrite(pb);
    indDocument scratch;
    auto load = [&](const cmcEeprom& radio) {
        scratch.Working().Assign(radio);
        normalize::Normalize(scratch.Working(), a.Initial(), false);
    };
    std::vector<std::string> base;
    if (!differing.empty()) {
        load(pa);
        for (size_t i : differing) base.push_back(walk.Key(scratch, cells[i]));
    }
    const int32_t last = std::min({indDocument::kLastAddress, pa.Size() - 1, pb.Size() - 1});
    int32_t at = 0;
    while (at <= last) {
        if (pa.GetByte(at) == pb.GetByte(at)) {
            ++at;
            continue;
        }
        const int32_t first = at;
        int32_t end = at;
        for (int32_t x = at + 1; x <= last && x <= end + kRangeGap; ++x)
            if (pa.GetByte(x) != pb.GetByte(x)) end = x;
        at = end + 1;
        bool shown = false;
        if (!differing.empty()) {
            cmcEeprom patched;
            patched.Assign(pa);
            patched.WriteBlock(first, pb.Data() + first, end - first + 1);
            load(patched);
            for (size_t k = 0; k < differing.size() && !shown; ++k)
                shown = walk.Key(scratch, cells[differing[k]]) != base[k];
            // Fixed bytes that the expansion takes from elsewhere: the run patched into a's
            // working image as it is.
            if (!shown) {
                scratch.Working().Assign(a.Working());
                scratch.Working().WriteBlock(first, pb.Data() + first, end - first + 1);
                for (size_t k = 0; k < differing.size() && !shown; ++k)
                    shown = walk.Key(scratch, cells[differing[k]]) !=
                            walk.Key(viewA, cells[differing[k]]);
            }
        }
        // A copy the program keeps of other bytes (the clone comment's second place): b with
        // this run taken back from a, prepared for writing again, has b's run once more. Its
        // difference is its source's, which is listed (as a cell or as a range of its own).
        if (!shown) shown = Derived(b, pa, pb, first, end);
        if (shown) continue;
        indDifference d;
        char range[32];
        std::snprintf(range, sizeof range, "0x%04X-0x%04X", first, end);
        d.sheet = "Memory";
        d.caption = range;
        d.a = Hex(pa, first, end);
        d.b = Hex(pb, first, end);
        d.first = first;
        d.last = end;
        out.push_back(std::move(d));
    }
    return out;
}
