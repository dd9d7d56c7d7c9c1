/*
 * Gives names to single code points, to be drawn as text in the icon font. The values lie in
 * Unicode's private use area, which has no standard meaning, so a different font would show
 * unrelated glyphs or none. None of them is 0, which leaves 0 free to stand for no icon, as the
 * sign-in field does. The constants are inline, so the header can be included in many source files
 * without duplicate definitions.
 */
#pragma once

// Glyphs of the bundled Lucide icon font ("lucide", the lucide-static package), by icon name.
// The code points are those of the bundled font; its info.json lists every icon.

namespace tav::ui::icons {

inline constexpr char32_t plus = 0xE140; // "add" / "new"
// Callers write icons::check in full; the completion box has a local variable called check, which
// would otherwise hide this one.
inline constexpr char32_t check = 0xE070;
inline constexpr char32_t ban = 0xE055; // no colour
inline constexpr char32_t x = 0xE1B1;
inline constexpr char32_t chevronDown = 0xE071;
inline constexpr char32_t chevronLeft = 0xE072;
inline constexpr char32_t chevronRight = 0xE073;
inline constexpr char32_t search = 0xE154;
inline constexpr char32_t eye = 0xE0BE;
inline constexpr char32_t eyeOff = 0xE0BF;
inline constexpr char32_t folder = 0xE0DC;
inline constexpr char32_t calendar = 0xE067;
inline constexpr char32_t users = 0xE1A3;
inline constexpr char32_t user = 0xE19E;
inline constexpr char32_t logOut = 0xE111;
inline constexpr char32_t ellipsis = 0xE0BA;
inline constexpr char32_t copy = 0xE0A2;
inline constexpr char32_t undo = 0xE2A0;
inline constexpr char32_t redo = 0xE29F;
inline constexpr char32_t zoomIn = 0xE1B5;
inline constexpr char32_t zoomOut = 0xE1B6;
inline constexpr char32_t maximize = 0xE115;
inline constexpr char32_t trash = 0xE18D;
inline constexpr char32_t pencil = 0xE1F8;
inline constexpr char32_t pen = 0xE132;
inline constexpr char32_t eraser = 0xE28E;
inline constexpr char32_t mail = 0xE112;
inline constexpr char32_t lock = 0xE10E;
inline constexpr char32_t settings = 0xE157;
// Short names such as this and type are common elsewhere, so keep them behind the namespace rather
// than importing it whole.
inline constexpr char32_t palette = 0xE1DC;
inline constexpr char32_t keyboard = 0xE283;
inline constexpr char32_t sun = 0xE17B;
inline constexpr char32_t moon = 0xE121;
inline constexpr char32_t brain = 0xE3C9;
inline constexpr char32_t kanban = 0xE4E0;
inline constexpr char32_t info = 0xE0FE;
inline constexpr char32_t alert = 0xE192;
inline constexpr char32_t refresh = 0xE148;
inline constexpr char32_t download = 0xE0B6;
inline constexpr char32_t externalLink = 0xE0BD;
inline constexpr char32_t gripVertical = 0xE0EE;
inline constexpr char32_t link = 0xE107;
inline constexpr char32_t image = 0xE0F9;
inline constexpr char32_t type = 0xE197;
inline constexpr char32_t square = 0xE16A;
inline constexpr char32_t circle = 0xE07A;

} // namespace tav::ui::icons
