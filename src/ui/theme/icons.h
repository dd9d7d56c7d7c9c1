/*
 * Names the icon glyphs as compile-time code points, to be drawn as text in the icon font.
 */
#pragma once

// Glyphs of the bundled Lucide icon font ("lucide", lucide-static 0.257.0), by icon name. These
// are the code points the screens are described with (U+F45E "plus", U+F4B9 "settings");
// the package's font/lucide.css lists every icon.

namespace tav::ui::icons {

// All values here lie in Unicode's Private Use Area (U+E000 to U+F8FF): each fits in one UTF-16
// unit, but has no standard meaning, so text holding one must be drawn with the icon font. The
// list is not sorted by value, so a new entry's code point has to be looked up and cannot be
// inferred from its neighbours.
inline constexpr char32_t plus = 0xF45E; // "add" / "new"
inline constexpr char32_t check = 0xF1EE;
inline constexpr char32_t ban = 0xF182; // no colour
inline constexpr char32_t x = 0xF59E;
inline constexpr char32_t chevronDown = 0xF1F5;
inline constexpr char32_t chevronLeft = 0xF1F9;
inline constexpr char32_t chevronRight = 0xF1FB;
inline constexpr char32_t search = 0xF4AD;
inline constexpr char32_t eye = 0xF29C;
inline constexpr char32_t eyeOff = 0xF29D;
inline constexpr char32_t folder = 0xF2F8;
inline constexpr char32_t calendar = 0xF1D2;
inline constexpr char32_t users = 0xF574;
inline constexpr char32_t user = 0xF564;
inline constexpr char32_t logOut = 0xF3B0;
inline constexpr char32_t ellipsis = 0xF3ED;
inline constexpr char32_t copy = 0xF252;
inline constexpr char32_t undo = 0xF558;
inline constexpr char32_t redo = 0xF47C;
inline constexpr char32_t zoomIn = 0xF5A5;
inline constexpr char32_t zoomOut = 0xF5A6;
inline constexpr char32_t maximize = 0xF3C3;
inline constexpr char32_t trash = 0xF546;
inline constexpr char32_t pencil = 0xF43D;
// A different glyph from pencil (0xF291 against 0xF43D), so the two constants are not
// interchangeable.
inline constexpr char32_t pen = 0xF291;
inline constexpr char32_t eraser = 0xF298;
inline constexpr char32_t mail = 0xF3B4;
inline constexpr char32_t lock = 0xF3AE;
inline constexpr char32_t settings = 0xF4B9;
inline constexpr char32_t palette = 0xF41F;
inline constexpr char32_t keyboard = 0xF379;
inline constexpr char32_t sun = 0xF50F;
inline constexpr char32_t moon = 0xF3EB;
inline constexpr char32_t brain = 0xF1C6;
inline constexpr char32_t kanban = 0xF1F2;
inline constexpr char32_t info = 0xF36E;
inline constexpr char32_t alert = 0xF10D;
inline constexpr char32_t refresh = 0xF480;
inline constexpr char32_t download = 0xF287;
inline constexpr char32_t externalLink = 0xF29B;
inline constexpr char32_t gripVertical = 0xF343;
// POSIX declares a function of this name too, so keep the icons:: qualifier: a using-directive
// could make the bare name ambiguous.
inline constexpr char32_t link = 0xF397;
inline constexpr char32_t image = 0xF365;
inline constexpr char32_t type = 0xF554;
inline constexpr char32_t square = 0xF4F2;
inline constexpr char32_t circle = 0xF20B;

} // namespace tav::ui::icons
