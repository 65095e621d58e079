/*
 * Shows one notice at a time and lets it expire. The show methods all end in _show, which
 * overwrites the previous notice, its action and its timer, and announces the new one; dismiss,
 * also called by the timer, takes it down.
 */
#include "ui/controls/notice_host.h"

namespace mnemara {

NoticeHost::NoticeHost(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &NoticeHost::dismiss);
}

void NoticeHost::showInfo(const QString &message)
{
    _show(Kind::Info, message, {}, {});
}

void NoticeHost::showFailure(const QString &message)
{
    _show(Kind::Failure, message, {}, {});
}

void NoticeHost::showFailure(const QString &message, const QString &actionLabel, std::function<void()> action)
{
    // Without an action the label is dropped too, so that _show starts the timer and the notice
    // cannot stay with a dead button.
    const QString label = action ? actionLabel : QString();
    _show(Kind::Failure, message, label, std::move(action));
}

void NoticeHost::showFailure(Wording wording, std::function<void()> action)
{
    const auto [message, label] = wording();
    showFailure(message, label, std::move(action));
    // Stored after showing, because _show clears wording_.
    wording_ = std::move(wording);
}

void NoticeHost::showOffer(Wording wording, std::function<void()> action)
{
    const auto [message, label] = wording();
    _show(Kind::Info, message, label, std::move(action));
    wording_ = std::move(wording);
    timer_.start(offerDurationMs);
}

void NoticeHost::setCovered(double covered)
{
    // qFuzzyCompare is unreliable when a value is 0, the usual state here, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(covered + 1, covered_ + 1))
        return;
    covered_ = covered;
    Q_EMIT coveredChanged();
}

void NoticeHost::retranslate()
{
    if (!visible_ || !wording_)
        return;
    std::tie(message_, actionLabel_) = wording_();
    Q_EMIT changed();
}

void NoticeHost::_show(Kind kind, const QString &message, const QString &actionLabel, std::function<void()> action)
{
    timer_.stop();
    wording_ = {};
    kind_ = kind;
    message_ = message;
    actionLabel_ = actionLabel;
    action_ = std::move(action);
    visible_ = true;
    ++serial_;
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
    action_ = {};
    wording_ = {};
    Q_EMIT changed();
}

void NoticeHost::triggerAction()
{
    if (!visible_ || !action_)
        return;
    // Taken out before dismiss, which clears action_. Dismissing first also lets the action show a
    // notice of its own without losing it.
    const std::function<void()> action = std::move(action_);
    dismiss();
    action();
}

} // namespace mnemara
