#include "clone/cells/cmcRecordKind.h"

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/model/indRecordKind.h"

// One state for the program, created on first use.
cmcChannelListState& ChannelListState() {
    static cmcChannelListState state;
    return state;
}

int32_t AskListNumber(cmcEvMan* events) {
    if (!events) return 0;
    const auto answers = events->Ask(kEvAskListNumber);
    // Only the first answer counts; no manager or no answer gives 0.
    return answers.empty() ? 0 : static_cast<int32_t>(answers.front().object);
}

char AskSheetLetter(cmcEvMan* events) {
    if (!events) return 0;
    const auto answers = events->Ask(kEvAskSheetLetter);
    return answers.empty() ? 0 : static_cast<char>(answers.front().object);
}

int cmcRecordKind(int32_t category, const cmcChannelListState& state, cmcEvMan* events) {
    const int kind = cmcCellNames::TableRecordKind(category);
    // Only kind 3 depends on the window state; every other category's kind comes straight from the
    // name list.
    if (kind != kKindChannel3) return kind;
    const int setWindowKind = state.blackListWindow ? kKindBlackList : kKindTalkGroup;
    switch (state.mode) {
        case 0:
            // An unanswered question gives 0, which falls to the default and keeps kind 3.
            switch (AskSheetLetter(events)) {
                case 'P':
                    return kKindChannel15;
                case 'L':
                    return kKindChannel16;
                case 'C':
                    return kKindChannel17;
                case 'T':
                    return kKindChannel18;
                default:
                    return kKindChannel3;
            }
        case 1:
            // Kind 14 plus the list number, so list 2 gives 16. With no answer the result is 14.
            return kKindChannel15 - 1 + AskListNumber(events);
        case 2:
            return setWindowKind;
        case 3:
            return state.repeaterWindow ? kKindRepeater : setWindowKind;
        default:
            return kind;
    }
}

// The arithmetic in mode 1 and the fixed returns hold only while these numbers match the model's
// kinds.
static_assert(kKindChannel15 == 15 && kKindRepeater == 19 && kKindTalkGroup == 20 &&
                  kKindBlackList == 24 && kKindCount == 25,
              "the name list's record kinds are the model's kind numbers");
