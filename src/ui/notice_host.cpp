/*
 * Keeps the single notice on display, a newer one overwriting the older, and a single-shot timer
 * that takes it down. A notice with an action label gets no timer and stays until it is dismissed,
 * replaced or acted on.
 */
#include "ui/notice_host.h"

namespace mnemara {

NoticeHost::NoticeHost(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NoticeHost::dismiss);
}

void NoticeHost::showInfo(const QString &message)
{
    _show(Kind::Info, message, {}, 0);
}

void NoticeHost::showFailure(const QString &message, const QString &actionLabel, int token)
{
    _show(Kind::Failure, message, actionLabel, token);
}

void NoticeHost::_show(Kind kind, const QString &message, const QString &actionLabel, int token)
{
    timer_.stop();
    kind_ = kind;
    message_ = message;
    actionLabel_ = actionLabel;
    token_ = token;
    visible_ = true;
    if (actionLabel.isEmpty())
        timer_.start(kind == Kind::Info ? infoDurationMs : failureDurationMs);
    Q_EMIT changed();
}

void NoticeHost::dismiss()
{
    timer_.stop();
    if (!visible_)
        return;
    visible_ = false;
    actionLabel_.clear();
    Q_EMIT changed();
}

void NoticeHost::triggerAction()
{
    if (!visible_ || actionLabel_.isEmpty())
        return;
    // Copied before dismiss(), whose changed() may lead a connected slot to show another notice
    // and overwrite token_.
    const int token = token_;
    dismiss();
    Q_EMIT actionTriggered(token);
}

} // namespace mnemara
