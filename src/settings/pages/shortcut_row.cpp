/*
 * Shows one action of the shortcut list with its key caps and records a new binding for it in
 * place. While recording, event turns each key press and release into a RecorderKey and hands it
 * to m_recorder; a finished binding is written to the settings, and the list's view of it comes
 * back through setState. Whether the recorder is running decides the key routing, the right side
 * of the painting and the reset button. Start and end a recording through startShortcutRecording
 * and stopShortcutRecording, which keep button, focus and painting in step with the recorder.
 */
#include "settings/pages/shortcut_row.h"

#include "settings/logic/settings_notifier.h"
#include "settings/logic/shortcut_conflicts.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_services.h"
#include "ui/buttons/hover_icon_button.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace tav::settings {

namespace {

constexpr char32_t kResetGlyph = 0xF491; // rotate-ccw
// The inset at both ends of the row, used by paintEvent and placeResetButton alike.
constexpr int kPadding = 16;
constexpr int kMinHeight = 44;

// Keysyms of the level-5 shift, which the toolkit reports without a key of its own.
constexpr quint32 kLevel5Shift = 0xFE11;
constexpr quint32 kLevel5Latch = 0xFE12;
constexpr quint32 kLevel5Lock = 0xFE13;

// Tests the toolkit's key code first and then the native code, for modifiers that have no key code
// of their own.
bool isModifierKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_AltGr:
    case Qt::Key_Mode_switch:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_NumLock:
        return true;
    default:
        break;
    }
    // On X11 and Wayland this is the keysym. Windows virtual key codes lie below 0x100 and so
    // cannot match these values.
    const quint32 keysym = event.nativeVirtualKey();
    return keysym == kLevel5Shift || keysym == kLevel5Latch || keysym == kLevel5Lock;
}

QString characterLabelOf(int key)
{
    // Below 0x01000000 a Qt key code is a Unicode code point, so 0x41 gives "A". From there on
    // come the keys without a character, such as Escape, and 0 is no key.
    if (key <= 0 || key >= 0x01000000)
        return {};
    const char32_t code = static_cast<char32_t>(key);
    // Upper-casing can lengthen a text: "ß" becomes "SS". The size test below drops that, and also
    // characters that take two UTF-16 units.
    const QString text = QString::fromUcs4(&code, 1).toUpper();
    // A blank is no caption; the table names the key ("Space").
    if (text.size() != 1 || text.at(0).isSpace() || !text.at(0).isPrint())
        return {};
    return text;
}

} // namespace

// Phase, key codes and modifiers are taken over from ui::keyInputOf; only the role and the caption
// are worked out here.
RecorderKey recorderKeyOf(const QKeyEvent &event)
{
    const ui::KeyInput input = ui::keyInputOf(event);
    RecorderKey key;
    switch (input.kind) {
    case ui::KeyInput::Kind::down:
        key.phase = RecorderKey::Phase::down;
        break;
    case ui::KeyInput::Kind::repeat:
        key.phase = RecorderKey::Phase::repeat;
        break;
    case ui::KeyInput::Kind::up:
        key.phase = RecorderKey::Phase::up;
        break;
    }
    // A key that matches none of these branches keeps the default role.
    if (event.key() == Qt::Key_Escape)
        key.role = RecorderKey::Role::escape;
    else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        key.role = RecorderKey::Role::enter;
    else if (isModifierKey(event))
        key.role = RecorderKey::Role::modifier;
    key.physicalKey = input.physicalKey;
    key.logicalKey = input.logicalKey;
    key.characterLabel = characterLabelOf(event.key());
    key.meta = input.meta;
    key.ctrl = input.ctrl;
    key.alt = input.alt;
    key.shift = input.shift;
    return key;
}

ShortcutRow::ShortcutRow(const ui::ShortcutDef &def, SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_def(def)
    , m_services(services)
    , m_recorder(def.id)
    , m_reset(new ui::HoverIconButton(
          kResetGlyph, QStringLiteral("Reset to default"),
          [this] { m_services.settings->resetShortcutBinding(m_def.id); }, false, this))
{
    setObjectName(QStringLiteral("shortcutRow:") + def.id);
    // Tab reaches the row too; Enter or Space then starts recording.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kMinHeight);
    // Hidden until setState reports an overridden binding.
    m_reset->hide();
}

QSize ShortcutRow::sizeHint() const
{
    return QSize(400, kMinHeight);
}

QSize ShortcutRow::minimumSizeHint() const
{
    return QSize(200, kMinHeight);
}

void ShortcutRow::setState(const State &state)
{
    m_state = state;
    // The button stands left of the caps, so a new binding with wider or narrower caps moves it
    // even when the row keeps its size.
    placeResetButton();
    update();
}

// Taking the focus also ends a recording in another row, which sees the loss in its focusOutEvent.
void ShortcutRow::startShortcutRecording()
{
    m_recorder.start();
    placeResetButton();
    setFocus(Qt::MouseFocusReason);
    update();
}

void ShortcutRow::stopShortcutRecording()
{
    // The recorder stops before the focus moves on. Otherwise the focus loss caused below would
    // find it still recording and call this method a second time.
    m_recorder.stop();
    placeResetButton();
    // The focus is passed on only while the row still has it. When a click on another widget ended
    // the recording, that widget holds the keyboard and must keep it.
    if (hasFocus()) {
        // The keyboard goes back to the dialog (or page) around the list, where Escape closes.
        QWidget *holder = parentWidget();
        // Climbs to the nearest ancestor that accepts focus; if there is none, the focus is just
        // given up.
        while (holder && holder->focusPolicy() == Qt::NoFocus)
            holder = holder->parentWidget();
        if (holder)
            holder->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
    update();
}

bool ShortcutRow::handleRecorderKey(QKeyEvent *event)
{
    // Read anew for each key, so clashes are judged against the bindings stored at that moment.
    const ui::ShortcutBindings active = ui::effectiveShortcutBindings(m_services.settings->value());
    // The recorder can end by itself without a binding to apply. Only comparing its state before
    // and after the key reveals that.
    const bool wasRecording = m_recorder.isRecording();
    KeyRecorder::Outcome outcome = m_recorder.handleKey(recorderKeyOf(*event), active);
    if (outcome.apply) {
        // The clashing actions go along with the binding, together with the same bindings the
        // clashes were found in.
        applyRecordedBinding(*m_services.settings, active, m_def.id, outcome.apply->binding,
            outcome.apply->conflicts);
        stopShortcutRecording();
    } else if (wasRecording && !m_recorder.isRecording()) {
        // Although the recorder has already ended, the row still has to give the focus back and
        // show the reset button again.
        stopShortcutRecording();
    } else {
        // Still recording, or never started: the key may have changed the pending binding, which
        // paintEvent shows.
        update();
    }
    return outcome.consumed;
}

// Keys are caught here and not in keyPressEvent because QWidget::event would first use Tab to move
// the focus.
bool ShortcutRow::event(QEvent *event)
{
    if (m_recorder.isRecording()) {
        // Every key goes to the recorder: no shortcut of the application fires, and Tab is a key
        // like any other.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting this event makes Qt deliver the key as a plain press instead of matching
            // it against shortcuts.
            event->accept();
            return true;
        }
        // Releases are passed on too, since the recorder distinguishes down, repeat and up. A key
        // it does not consume goes on to QWidget::event.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (handleRecorderKey(key)) {
                key->accept();
                return true;
            }
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool starts = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Space;
        // A repeat from a key already held down does not start a recording, and neither does a
        // press with a modifier.
        if (starts && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
            key->accept();
            startShortcutRecording();
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A click during a recording leaves it running and is swallowed.
    if (!m_recorder.isRecording())
        startShortcutRecording();
}

void ShortcutRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Another window coming to the front leaves the row the keyboard of its own window: the
    // recording goes on when the person comes back. Any other loss ends it.
    if (m_recorder.isRecording() && event->reason() != Qt::ActiveWindowFocusReason)
        stopShortcutRecording();
}

void ShortcutRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ShortcutRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void ShortcutRow::resizeEvent(QResizeEvent *)
{
    placeResetButton();
}

void ShortcutRow::placeResetButton()
{
    // While recording, the right side belongs to the recorder's texts, so the button gives way.
    const bool shown = m_state.overridden && !m_recorder.isRecording();
    m_reset->setVisible(shown);
    if (!shown)
        return;
    // Follows the same measures as paintEvent and must change with it. In a row 400 wide with caps
    // of 22 and 30, capsWidth is 60, and a button 24 wide stands at 400 - 16 - 60 - 6 - 24 = 294.
    double capsWidth = 0;
    for (const QString &cap : keyCapTexts(m_state.binding))
        capsWidth += valueChipWidth(cap) + 4;
    const QSize size = m_reset->sizeHint();
    m_reset->setGeometry(static_cast<int>(width() - kPadding - capsWidth - 6 - size.width()),
        (height() - size.height()) / 2, size.width(), size.height());
}

void ShortcutRow::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const ui::ThemePalette &p = theme.palette;
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool recording = m_recorder.isRecording();
    if (recording)
        painter.fillRect(rect(), ui::withOpacity(accent, 0.12));
    else if (m_hovered)
        painter.fillRect(rect(), p.hover);

    // The right side first, from the right edge.
    double right = width() - kPadding;
    // Paints the caps in reading order with their end at right, then moves right to their start.
    // With right at 384, caps of 22 and 30 total 56 with the gap, so they start at 328 and 354 and
    // right becomes 328.
    const auto paintCaps = [&](const QStringList &caps, const ValueChipLook &look) {
        double total = 0;
        for (const QString &cap : caps)
            total += valueChipWidth(cap);
        total += 4 * (caps.size() - 1);
        double x = right - total;
        for (const QString &cap : caps) {
            const double w = valueChipWidth(cap);
            paintValueChip(painter, QRectF(x, (height() - 22) / 2.0, w, 22), cap, look, theme);
            x += w + 4;
        }
        right -= total;
    };
    const QFont small = ui::bodyFont(11);
    const QFontMetricsF smallMetrics(small);
    // Paints a text ending at right and moves right to its start. The extra pixel of width keeps a
    // fractional measure from cutting the text.
    const auto paintRightText = [&](const QString &text, const QColor &color) {
        const double w = smallMetrics.horizontalAdvance(text);
        painter.setFont(small);
        painter.setPen(color);
        painter.drawText(
            QRectF(right - w, 0, w + 1, height()), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= w;
    };

    if (!recording) {
        ValueChipLook look {p.text, p.border};
        // A clash outranks a changed binding, so a binding that is both gets the warning colour.
        if (m_state.duplicate)
            look = {kWarningAmber, kWarningAmber};
        else if (m_state.overridden)
            look = {accent, accent};
        paintCaps(keyCapTexts(m_state.binding), look);
        // Keeps the label clear of the reset button, which is a child widget and not painted here.
        if (m_state.overridden)
            right -= 6 + m_reset->sizeHint().width();
    } else {
        paintRightText(QStringLiteral("esc cancel"), p.textSecondary);
        right -= 10;
        if (!m_recorder.pending()) {
            const QString press = QStringLiteral("Press keys…");
            // The dot takes 6 after an inset of 10, and the text starts at 22, which leaves 6
            // behind it. A text 70 wide gives a pill of 98.
            const double w = smallMetrics.horizontalAdvance(press) + 12 + 6 + 10;
            const QRectF pill(right - w, (height() - 22) / 2.0, w, 22);
            painter.setPen(QPen(accent, 1));
            painter.setBrush(Qt::NoBrush);
            // The inset of half a pixel centres the 1 px outline on whole pixels, so it stays
            // sharp under antialiasing.
            painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(QRectF(pill.left() + 10, pill.center().y() - 3, 6, 6));
            painter.setFont(small);
            painter.setPen(accent);
            painter.drawText(QRectF(pill.left() + 22, pill.top(), w - 22, pill.height()),
                Qt::AlignLeft | Qt::AlignVCenter, press);
            right = pill.left();
        } else {
            paintCaps(keyCapTexts(*m_recorder.pending()), {kWarningAmber, kWarningAmber});
            right -= 10;
            // The clash line takes what the action's label leaves, and at least two fifths of
            // the row when the label is long (the label is shortened then).
            const double labelWidth
                = QFontMetricsF(ui::bodyFont(12.5)).horizontalAdvance(m_def.label);
            // With right at 300, a label 100 wide leaves max(164, 113.6) = 164. A label 240 wide
            // would leave 24, so the line gets 113.6.
            const double room
                = std::max(right - kPadding - labelWidth - 20, (right - kPadding) * 0.4);
            const QString line = smallMetrics.elidedText(
                conflictLine(m_recorder.conflicts()), Qt::ElideRight, std::max(0.0, room));
            paintRightText(line, kWarningAmber);
        }
    }

    // The left side up to what the right side left.
    double x = kPadding;
    // Label, scope and badge share the space up to here, 10 short of the right side.
    const double limit = right - 10;
    const QFont labelFont = ui::bodyFont(12.5);
    painter.setFont(labelFont);
    painter.setPen(p.text);
    const QFontMetricsF labelMetrics(labelFont);
    const QString label
        = labelMetrics.elidedText(m_def.label, Qt::ElideRight, std::max(0.0, limit - x));
    // Measured after shortening, so what follows stands directly behind the visible text.
    const double labelWidth = labelMetrics.horizontalAdvance(label);
    painter.drawText(
        QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelWidth;
    // A search mixes the actions of every scope, so each row then names its own; without one the
    // list holds a single scope.
    if (m_state.searching && x + 10 < limit) {
        x += 10;
        const QString scope = shortcutScopeLabel(m_def.scope);
        painter.setFont(small);
        painter.setPen(p.textSecondary);
        const QString shown = smallMetrics.elidedText(scope, Qt::ElideRight, limit - x);
        painter.drawText(
            QRectF(x, 0, limit - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += smallMetrics.horizontalAdvance(shown);
    }
    // The mark concerns the stored binding, not the keys being recorded, so it is left out during
    // a recording.
    if (m_state.duplicate && !recording && x + 10 < limit) {
        x += 10;
        const QString text = QStringLiteral("Assigned twice");
        const QFont badgeFont = ui::bodyFont(10.5, 600);
        // Inset 6, icon 12, gap 5, text, inset 7: a text 80 wide gives 110. The 23 used for the
        // text below is the sum of the first three and must change with them.
        const double w = 6 + 12 + 5 + QFontMetricsF(badgeFont).horizontalAdvance(text) + 7;
        const QRectF badge(x, (height() - 20) / 2.0, w, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(kWarningAmber, 0.12));
        painter.drawRoundedRect(badge, 5, 5);
        ui::drawGlyph(painter, QRectF(badge.left() + 6, badge.top(), 12, badge.height()),
            ui::icons::alert, 12, kWarningAmber);
        painter.setFont(badgeFont);
        painter.setPen(kWarningAmber);
        painter.drawText(QRectF(badge.left() + 23, badge.top(), w - 23, badge.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace tav::settings
