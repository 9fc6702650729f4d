/*
 * Finds a message's handler by walking the static tables from the most derived class to the root,
 * whose table is empty and whose null base ends the walk.
 */
#include "Mfc.h"

namespace {

constexpr mfc::MessageMapEntry NO_ENTRIES[] = {{0, 0, 0, nullptr}};
constexpr mfc::MessageMap ROOT_MAP{nullptr, NO_ENTRIES};

}  // namespace

const mfc::MessageMap* CCmdTarget::GetThisMessageMap()
{
    return &ROOT_MAP;
}

const mfc::MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

bool CCmdTarget::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // A command is told apart by its notification code and control id as well.
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    // MAKEWPARAM(IDCANCEL, BN_CLICKED) is 2, which splits into code 0 and id 2 and so matches an
    // ON_COMMAND(IDCANCEL, ...) row.
    const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    for (const mfc::MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const mfc::MessageMapEntry* entry = map->entries; entry->call; ++entry) {
            if (entry->message == message && entry->code == code && (entry->id & 0xFFFF) == id) {
                result = entry->call(*this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}
