#pragma once
// How the form's controls show and read their texts: the sizes and margins of the texts,
// the access key marked in a text and said to a screen reader, and the fonts. Private to
// ui/.

#include <windows.h>

#include <string>

#include "form_description.h"
#include "system/win_handles.h"

namespace kolvara::ui {

// Below this many pixels a text is no longer read; the column's texts shrink no further.
inline constexpr LONG kSmallestText = 6;
inline constexpr int kLinkTextHeight = 13;
// Around a text on the brand picture, in the user's colours: page colour, no picture.
inline constexpr int kTextMargin = 4;
// Around a text link's text, inside its window: where its focus rectangle goes, clear of
// the first letter and of the underline.
inline constexpr SIZE kLinkFocusRoom{2, 1};

inline bool IsText(ControlKind kind) { return kind == ControlKind::Label || kind == ControlKind::LinkLabel; }

// What a screen reader says of a control's access key.
std::wstring KeyboardShortcut(const ControlDescription& control);

// The text with "&" before the first letter that is the access key, in either case.
std::wstring KeyedText(const std::wstring& text, char key);

// ClearType for the action buttons' captions only; every other text follows the
// system's font smoothing, as every other program's does.
UniqueFont MakeFont(const LOGFONTW& base, LONG weight, LONG height, bool underline, BYTE quality = DEFAULT_QUALITY);

}  // namespace kolvara::ui
