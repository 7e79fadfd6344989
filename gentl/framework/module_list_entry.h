#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "gentl/framework/i_enumeration_info.h"
#include "gentl/framework/i_module.h"

// One child of a system, interface or device module: its information record
// (whose ID is the child's ID) and, while it is open, the child module.
template <typename TModule>
struct ModuleListEntry {
    std::shared_ptr<IEnumerationInfo> information;
    std::shared_ptr<TModule> module;
    bool foundAgain = false; // set when an update finds the child again
    bool added = false;      // set when an update adds the child
};

constexpr size_t kModuleListEntryNotFound = static_cast<size_t>(-1);

// Index of the first entry with information whose ID equals `id` exactly, or
// kModuleListEntryNotFound.
template <typename TModule>
size_t FindModuleListEntry(const std::vector<ModuleListEntry<TModule>> &entries, const char *id)
{
    if (id == nullptr)
        return kModuleListEntryNotFound;
    for (size_t index = 0; index < entries.size(); ++index) {
        const auto &information = entries[index].information;
        if (information && std::strcmp(information->GetID(), id) == 0)
            return index;
    }
    return kModuleListEntryNotFound;
}

// Releases the entry's information and closes its open module; a failing
// close does not stop the tear-down.
template <typename TModule>
void DestroyModuleListEntry(ModuleListEntry<TModule> &entry)
{
    entry.information.reset();
    if (entry.module) {
        try {
            entry.module->Close();
        } catch (...) {
        }
        entry.module.reset();
    }
}

template <typename TModule>
void DestroyModuleList(std::vector<ModuleListEntry<TModule>> &entries)
{
    for (auto &entry : entries)
        DestroyModuleListEntry(entry);
    entries.clear();
}
