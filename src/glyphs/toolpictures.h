// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>

namespace glyphs {

enum class ToolPicture { OpenDirectory, About, PreviousPage, PreviousLine, NextLine, NextPage };

// The picture of a tool button: 32 x 16 pixels in 16 colours, the normal image on the left and
// the disabled one on the right, the button-face grey standing for the background.
QImage toolPicture(ToolPicture which);

// The icon made of a picture's two halves, the button-face grey made transparent.
QIcon toolIcon(ToolPicture which);

}  // namespace glyphs
