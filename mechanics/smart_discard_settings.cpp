// The SmartDiscard settings list, filled from the configuration at start-up.
#include <cstring>

#include "mechanics/smart_discard.h"
#include "runtime/helpers.h"

SmartDiscardSetting* SmartDiscardSettings = nullptr;

namespace {
// Its destructor runs at program exit and releases nodes still in the list.
struct SettingsExit {
    ~SettingsExit() { FreeSmartDiscardSettings(); }
} settingsExit;
}  // namespace

int AddSmartDiscardSetting(const char* name, int keep, float levelBonus, float base, float slope) {
    if (name == nullptr) return 1;
    size_t length = std::strlen(name);
    // Leaves room for the terminator: 15 characters pass, 16 are refused.
    if (length > kSmartDiscardNameSize - 1) return 1;
    auto* node = static_cast<SmartDiscardSetting*>(AllocOrDie(sizeof(SmartDiscardSetting)));
    // Zeroing first also supplies the terminator, which the copy below leaves out.
    std::memset(node, 0, sizeof *node);
    std::memcpy(node->name, name, length);
    node->keep = keep;
    node->levelBonus = levelBonus;
    node->base = base;
    node->slope = slope;
    node->next = SmartDiscardSettings;
    SmartDiscardSettings = node;
    return 0;
}

// Leaves the head null, so a second call, such as the one at exit, finds nothing to free.
void FreeSmartDiscardSettings() {
    while (SmartDiscardSettings != nullptr) {
        // Read before the node is freed.
        SmartDiscardSetting* next = SmartDiscardSettings->next;
        FreeMemory(SmartDiscardSettings);
        SmartDiscardSettings = next;
    }
}
