/*
 * Shows a rounded card whose content follows the controller's phase. Each change signal runs the
 * rebuild, which asks cardFor for the form and replaces the child widgets only when that form
 * differs from the last one. The buttons call the controller, and the phase it sets next decides
 * what the card becomes. Visibility needs both a form and a parent, so it is worked out again
 * after a parent change. Text colours are not set while building: painting applies them from the
 * current theme, by the labels' object names.
 */
#include "services/update/ui/update_card.h"

#include "services/update/ui/floating_card_shadow.h"
#include "services/update/ui/update_button.h"
#include "services/update/ui/update_view_rules.h"
#include "services/update/update_controller.h"
#include "ui/text/external_links.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tav::update::ui {

namespace {

constexpr int kWidth = 320;
constexpr int kPadding = 16;
constexpr int kGap = 8;

// The parent owns the label. The name matters beyond lookup: paintEvent picks the colour by it,
// and a name other than "icon" or "title" gets the secondary text colour.
QLabel *label(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(name);
    result->setFont(font);
    result->setWordWrap(true);
    return result;
}

// The length of 1 is required, because the single code point has no terminator after it.
QString glyph(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

} // namespace

// The controller is held by reference and must outlive the card.
UpdateCard::UpdateCard(UpdateController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("updateCard"));
    setFixedWidth(kWidth);
    // The layout installs itself on the card. It has to exist before the first rebuild, which
    // fills it, and before sizeHint, which reads its height.
    new QVBoxLayout(this);
    layout()->setContentsMargins(kPadding, 14, kPadding, 14);
    // Clicks that the card does not handle stop here instead of reaching the widget below it.
    setAttribute(Qt::WA_NoMousePropagation);
    new FloatingCardShadow(this, 12);
    connect(&controller, &NotifierBase::changed, this, &UpdateCard::rebuild);
    // The signal reports only later changes, so the phase that already holds is shown by hand.
    rebuild();
}

bool UpdateCard::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Placed into the page area only after it was made: shown once the move is over (a widget
    // shown while it changes its parent keeps a hidden flag that a later hide then skips).
    if (event->type() == QEvent::ParentChange) {
        // The lambda reads the form and the parent when it runs, so a rebuild or another move in
        // between is taken into account. With the card as context object, the call is dropped if
        // the card is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { setVisible(m_form != int(CardForm::none) && parentWidget()); },
            Qt::QueuedConnection);
    }
    return handled;
}

QSize UpdateCard::sizeHint() const
{
    return {kWidth, layout()->sizeHint().height()};
}

void UpdateCard::rebuild()
{
    const UpdatePhase &phase = m_controller.value().phase;
    const CardForm form = cardFor(phase);
    // m_form starts at -1, which matches no CardForm, so the first call always gets through, even
    // for none, and sets visibility and size.
    if (int(form) == m_form)
        return;
    m_form = int(form);
    // A rebuild can start from a click on one of these very buttons, whose callback is then still
    // running. Deletion therefore waits for the event loop, and hiding takes the old widgets off
    // the card at once.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    QLayoutItem *item = nullptr;
    // takeAt hands over ownership of the item. Deleting it frees nested layouts too, but not the
    // widgets in them; those are direct children of the card and were handled above.
    while ((item = layout()->takeAt(0)))
        delete item;
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(10);
    UpdateController *controller = &m_controller;
    if (form == CardForm::ready) {
        auto *header = new QHBoxLayout();
        header->addWidget(
            label(glyph(kNewVersionIcon), ::tav::ui::iconFont(16), QStringLiteral("icon"), this));
        // The stretch factor of 1 gives the title the spare width, which keeps "Not now" at the
        // right edge.
        header->addWidget(label(QStringLiteral("A new version of Tavrino is out"),
                              ::tav::ui::bodyFont(13, 700), QStringLiteral("title"), this),
            1);
        auto *notNow = new UpdateButton(
            QStringLiteral("Not now"), UpdateButton::Style::plain,
            [controller] { controller->dismissUpdate(); }, this, UpdateButton::Size::small,
            kCloseIcon);
        notNow->setObjectName(QStringLiteral("notNow"));
        header->addWidget(notNow);
        column->addLayout(header);
        // cardFor returns ready only for a phase with an offer, so the offer can be dereferenced
        // here and for the notes page below.
        column->addWidget(label(updateReadyText(phase.offer->version), ::tav::ui::bodyFont(13),
            QStringLiteral("text"), this));
        auto *buttons = new QHBoxLayout();
        auto *installNow = new UpdateButton(
            QStringLiteral("Install now"), UpdateButton::Style::primary,
            [controller] { controller->installNow(); }, this);
        installNow->setObjectName(QStringLiteral("installNow"));
        auto *onQuit = new UpdateButton(
            QStringLiteral("When I close Tavrino"), UpdateButton::Style::secondary,
            [controller] { controller->installOnQuit(); }, this);
        onQuit->setObjectName(QStringLiteral("installOnQuit"));
        // Side by side when both fit the card, else one above the other, as wide as the card:
        // a row wider than the card would push the second button over its edge.
        const int inner = kWidth - 2 * kPadding;
        // The inner width is 320 - 2 * 16 = 288. Buttons of 130 and 150 with the gap of 8 just
        // fit; one pixel more and they are stacked.
        if (installNow->sizeHint().width() + kGap + onQuit->sizeHint().width() <= inner) {
            buttons->setSpacing(kGap);
            buttons->addWidget(installNow);
            buttons->addWidget(onQuit);
            buttons->addStretch(1);
            column->addLayout(buttons);
        } else {
            // This row was never added to the column, so nothing else owns it.
            delete buttons;
            auto *stack = new QVBoxLayout();
            stack->setSpacing(kGap);
            installNow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            onQuit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            stack->addWidget(installNow);
            stack->addWidget(onQuit);
            column->addLayout(stack);
        }
        // A copy, so that the link does not depend on the phase still holding its offer at the
        // time of the click.
        const QString notes = phase.offer->notesPage;
        auto *whatsNew = new UpdateButton(
            QStringLiteral("See what's new"), UpdateButton::Style::plain,
            [notes] { ::tav::ui::openLinkLogged(notes); }, this, UpdateButton::Size::small);
        whatsNew->setObjectName(QStringLiteral("whatsNew"));
        auto *row = new QHBoxLayout();
        row->addWidget(whatsNew);
        row->addStretch(1);
        column->addLayout(row);
    } else if (form == CardForm::scheduled) {
        auto *row = new QHBoxLayout();
        row->addWidget(
            label(glyph(kCheckIcon), ::tav::ui::iconFont(16), QStringLiteral("icon"), this));
        row->addWidget(label(QStringLiteral("Tavrino updates itself the next time you close it."),
                           ::tav::ui::bodyFont(13), QStringLiteral("text"), this),
            1);
        column->addLayout(row);
    }
    // Never a window of its own: without a parent it waits, hidden, until it is placed.
    setVisible(form != CardForm::none && parentWidget());
    // The width is fixed, so this applies the new content's height through sizeHint.
    adjustSize();
}

void UpdateCard::paintEvent(QPaintEvent *)
{
    const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset of half a pixel puts the 1 pixel border on whole pixels: at a width of 320 the
    // path runs from 0.5 to 319.5 and the stroke covers 0 to 320.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, theme.palette.bar);
    painter.setPen(QPen(theme.palette.border, 1));
    painter.drawPath(card);
    for (auto *child : findChildren<QLabel *>()) {
        QPalette palette = child->palette();
        const QColor color = child->objectName() == QLatin1String("icon")
            ? ::tav::ui::effectiveAccentColor(theme)
            : child->objectName() == QLatin1String("title") ? theme.palette.text
                                                            : theme.palette.textSecondary;
        // Setting a palette asks for another repaint. Without this comparison each paint would
        // cause the next one.
        if (palette.color(QPalette::WindowText) != color) {
            palette.setColor(QPalette::WindowText, color);
            child->setPalette(palette);
        }
    }
}

} // namespace tav::update::ui
