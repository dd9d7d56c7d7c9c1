#pragma once

// The application's enumerations. Several of them reach records, box files, the server or the
// screen as text, so their value names are part of the data formats and must not change; for
// those with a meaningful order, the declared order is used by the program (enumIndex).

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tav::model {

// The side of a node where a connection attaches; the index picks the anchor point.
enum class ConnectionSide { top, right, bottom, left };
// The form a pen stroke was recognised as; the index picks the painter's drawing.
enum class StiftForm { linie, ellipse, rechteck, dreieck, vieleck, bogen, kurve };
// The scope of a keyboard shortcut: the part of a shortcut id before the point.
enum class ShortcutScope { global, home, tasks, brainstorm };
// The main areas of the application, in sidebar order.
enum class SidebarArea { brainstorm, boards, weekplan };
// The zoom level of the week planner; a larger index is a wider view.
enum class CalendarZoom { week, month, year };
// The sections of the settings window, in page order.
enum class SettingsSection { profile, appearance, shortcuts, space };

// A member's role in a space; every role but viewer may change the space's records.
enum class SpaceRole { owner, editor, viewer };
enum class AuthStatus { signedIn, signedOut, checking, failed, needsEmailConfirmation };
enum class SyncPhase { off, idle, syncing, error };
// What a co-worker is doing with the items they report.
enum class PeerActivity { selected, dragging, editing };
// The kind of an item of the quick switcher.
enum class HitKind { board, brainstorm, folder, space };
// How a downloaded update can be installed.
enum class Einbauart { bundleTauschen, nichtMoeglich };
enum class SettingsButtonStyle { outline, danger };
// The side on which a co-worker's name label sits at their cursor.
enum class Edge { top, left, right, bottom };
// The two modes of the account dialog.
enum class Mode { changePassword, deleteAccount };

// Names of an enumeration and of its values, in declared order.
template <typename E> struct EnumNames;

#define TAV_ENUM_NAMES(E, ...)                                                                     \
    template <> struct EnumNames<E>                                                                \
    {                                                                                              \
        static constexpr std::string_view type = #E;                                               \
        static constexpr auto values = std::to_array<std::string_view>({__VA_ARGS__});             \
    };

TAV_ENUM_NAMES(ConnectionSide, "top", "right", "bottom", "left")
TAV_ENUM_NAMES(StiftForm, "linie", "ellipse", "rechteck", "dreieck", "vieleck", "bogen", "kurve")
TAV_ENUM_NAMES(ShortcutScope, "global", "home", "tasks", "brainstorm")
TAV_ENUM_NAMES(SidebarArea, "brainstorm", "boards", "weekplan")
TAV_ENUM_NAMES(CalendarZoom, "week", "month", "year")
TAV_ENUM_NAMES(SettingsSection, "profile", "appearance", "shortcuts", "space")
TAV_ENUM_NAMES(SpaceRole, "owner", "editor", "viewer")
TAV_ENUM_NAMES(AuthStatus, "signedIn", "signedOut", "checking", "failed", "needsEmailConfirmation")
TAV_ENUM_NAMES(SyncPhase, "off", "idle", "syncing", "error")
TAV_ENUM_NAMES(PeerActivity, "selected", "dragging", "editing")
TAV_ENUM_NAMES(HitKind, "board", "brainstorm", "folder", "space")
TAV_ENUM_NAMES(Einbauart, "bundleTauschen", "nichtMoeglich")
TAV_ENUM_NAMES(SettingsButtonStyle, "outline", "danger")
TAV_ENUM_NAMES(Edge, "top", "left", "right", "bottom")
TAV_ENUM_NAMES(Mode, "changePassword", "deleteAccount")

#undef TAV_ENUM_NAMES

template <typename E> constexpr std::size_t enumCount()
{
    return EnumNames<E>::values.size();
}

// The value's position in declared order, counted from 0.
template <typename E> constexpr int enumIndex(E value)
{
    return static_cast<int>(value);
}

// All values in declared order.
template <typename E> constexpr std::array<E, enumCount<E>()> enumValues()
{
    std::array<E, enumCount<E>()> out {};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<E>(i);
    return out;
}

// The value's name, the form used by every data format ("viewer").
template <typename E> QString enumName(E value)
{
    const std::string_view name = EnumNames<E>::values[static_cast<std::size_t>(value)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The full text form: the enumeration's name, a point and the value's name
// ("ShortcutScope.home").
template <typename E> QString enumFullName(E value)
{
    const std::string_view type = EnumNames<E>::type;
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())) + u'.'
        + enumName(value);
}

// The value whose name is exactly the text (case-sensitive), or none.
template <typename E> std::optional<E> enumFromName(QStringView text)
{
    const auto &names = EnumNames<E>::values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1String(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The form of a pen stroke from a pen node's size text; a text that names no form is a curve.
inline StiftForm stiftFormFromSize(QStringView size)
{
    return enumFromName<StiftForm>(size).value_or(StiftForm::kurve);
}

} // namespace tav::model
