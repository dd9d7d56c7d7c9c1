#include "app/startup/startup_failure_screen.h"

#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/startup/startup_screens.h"
#include "base/log.h"
#include "ui/layout/centred_column.h"
#include "ui/navigation/logo_mark.h"
#include "ui/text/text_block.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tav::app {

namespace {

QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
    double lineHeight = 0)
{
    auto *label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name(QColor::HexArgb)));
    if (lineHeight > 0) {
        label->setTextFormat(Qt::RichText);
        label->setText(
            QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                .arg(qRound(lineHeight * 100))
                .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
    return label;
}

// The card-coloured box with a 1-unit outline and corners of radius 8 around the error text.
class ErrorBox : public QWidget
{
public:
    explicit ErrorBox(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.palette.border, 1));
        painter.setBrush(theme.palette.card);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

StartupFailureScreen::StartupFailureScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    m_content = new QWidget(scroll);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
    connect(&m_state.auth().state(), &NotifierBase::changed, this, &StartupFailureScreen::rebuild);
    rebuild();
}

QWidget *StartupFailureScreen::makeErrorBox(const QString &error, QWidget *parent)
{
    auto *box = new ErrorBox(parent);
    box->setObjectName(QStringLiteral("failureError"));
    auto *layout = new QVBoxLayout(box);
    // 12 of padding inside the 1-unit outline.
    layout->setContentsMargins(13, 13, 13, 13);
    auto *text = new ui::TextBlock(error, ui::bodyFont(11), 1.5,
        [](const ui::AppTheme &theme) { return theme.palette.textSecondary; });
    text->setMaxLines(8);
    layout->addWidget(text);
    return box;
}

void StartupFailureScreen::rebuild()
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const accounts::AuthState auth = m_state.auth().state().value();
    delete m_content->layout();
    for (QWidget *child : m_content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    m_buttons.clear();

    QVBoxLayout *column = ui::centredColumn(m_content, 420, 32);
    QWidget *columnHost = column->parentWidget();

    column->addWidget(new ui::LogoMark(28, theme.palette.text, columnHost), 0, Qt::AlignHCenter);
    column->addSpacing(22);
    column->addWidget(textLabel(QStringLiteral("Tavrino couldn't open your data"),
        ui::bodyFont(17, 700), theme.palette.text, columnHost));
    column->addSpacing(10);
    column->addWidget(textLabel(
        QStringLiteral("Your files are still on this computer. Nothing has been deleted."),
        ui::bodyFont(12), theme.palette.textMuted, columnHost, 1.5));
    if (auth.error) {
        column->addSpacing(18);
        column->addWidget(makeErrorBox(*auth.error, columnHost));
    }
    column->addSpacing(20);

    auto add = [&](const QString &label, char32_t icon, bool primary, bool danger,
                   std::function<void(std::function<void()>)> action) {
        QWidget *button = makeAuthActionButton(
            label, icon, primary, danger, [this, action] { runWhileBusy(action); }, columnHost);
        button->setEnabled(!m_busy);
        m_buttons.append(button);
        column->addWidget(button);
    };
    accounts::AuthController &controller = m_state.auth();
    add(QStringLiteral("Try again"), 0xF480, true, false,
        [&controller](std::function<void()> done) { controller.retryStartup(std::move(done)); });
    column->addSpacing(10);
    add(QStringLiteral("Sign in with another account"), 0xF574, false, false,
        [&controller](std::function<void()> done) { controller.signOut(std::move(done)); });
    if (auth.failedProfileId) {
        const QString profile = *auth.failedProfileId;
        column->addSpacing(10);
        add(QStringLiteral("Set this profile aside and start fresh"), 0xF305, false, true,
            [&controller, profile](std::function<void()> done) {
                controller.resetProfile(profile, [done](bool) { done(); });
            });
        column->addSpacing(8);
        column->addWidget(textLabel(QStringLiteral("The old folder is kept next to the new one, "
                                                   "so your boards can still be recovered."),
            ui::bodyFont(11), theme.palette.textMuted, columnHost, 1.5));
    }
    if (const std::optional<QString> log = logFilePath()) {
        column->addSpacing(22);
        auto *line = textLabel(
            QStringLiteral("Log: ") + *log, ui::bodyFont(10), theme.palette.textMuted, columnHost);
        line->setObjectName(QStringLiteral("failureLogPath"));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
}

void StartupFailureScreen::runWhileBusy(const std::function<void(std::function<void()>)> &action)
{
    if (m_busy)
        return;
    m_busy = true;
    for (QWidget *button : m_buttons)
        button->setEnabled(false);
    QPointer<StartupFailureScreen> guard(this);
    action([guard] {
        if (!guard)
            return;
        guard->m_busy = false;
        for (QWidget *button : guard->m_buttons)
            button->setEnabled(true);
    });
}

void StartupFailureScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

} // namespace tav::app
