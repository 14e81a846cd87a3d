// SPDX-License-Identifier: MIT
#pragma once

namespace desk {

// Whether an editor window matches its file.
enum class ModState {
    msSaved,     // the window matches its file
    msNew,       // created by New, never saved
    msModified,  // edited since the last load or save
};

// What an edit does to the state: only a saved report becomes modified; new and modified stay.
constexpr ModState marked(ModState state)
{
    return state == ModState::msSaved ? ModState::msModified : state;
}

}  // namespace desk
