#include "clone/cells/cmcRecordKind.h"

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcEvMan.h"

cmcChannelListState& ChannelListState() {
    static cmcChannelListState state;
    return state;
}

int32_t AskListNumber(cmcEvMan* events) {
    if (!events) return 0;
    const auto answers = events->Ask(kEvAskListNumber);
    return answers.empty() ? 0 : static_cast<int32_t>(answers.front().object);
}

char AskSheetLetter(cmcEvMan* events) {
    if (!events) return 0;
    const auto answers = events->Ask(kEvAskSheetLetter);
    return answers.empty() ? 0 : static_cast<char>(answers.front().object);
}

int cmcRecordKind(int32_t category, const cmcChannelListState& state, cmcEvMan* events) {
    const int kind = cmcCellNames::TableRecordKind(category);
    if (kind != 3) return kind;
    const int setWindowKind = state.blackListWindow ? 24 : 20;
    switch (state.mode) {
        case 0:
            switch (AskSheetLetter(events)) {
                case 'P':
                    return 15;
                case 'L':
                    return 16;
                case 'C':
                    return 17;
                case 'T':
                    return 18;
                default:
                    return 3;
            }
        case 1:
            return 14 + AskListNumber(events);
        case 2:
            return setWindowKind;
        case 3:
            return state.repeaterWindow ? 19 : setWindowKind;
        default:
            return kind;
    }
}
