#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <utility>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The window's host of transient notices. A new notice replaces the one on screen; a failure
// with an action stays until the action is pressed or it is dismissed or replaced, one
// without disappears after its duration (3 s for information, 8 s for a failure); an
// information with an action (an offer, as Undo) after 6 s.
class NoticeHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    // How much of the bottom of the content the notice on screen covers, its margin included
    // (0 while none shows), as the notice bar reports it: a screen whose last controls must
    // stay within reach while it shows (the rating buttons) keeps that much clear.
    Q_PROPERTY(double covered READ covered WRITE setCovered NOTIFY coveredChanged)

public:
    enum class Kind { Info, Failure };
    Q_ENUM(Kind)

    static constexpr int infoDurationMs = 3'000;
    static constexpr int offerDurationMs = 6'000;
    static constexpr int failureDurationMs = 8'000;
    static constexpr double maxWidth = 640;

    // The notice's width for a window, or -1 for "full width with a 16-pixel margin".
    Q_INVOKABLE static double widthFor(double windowWidth) { return windowWidth - 48 > maxWidth ? maxWidth : -1; }

    explicit NoticeHost(QObject *parent = nullptr);

    bool visible() const { return visible_; }
    Kind kind() const { return kind_; }
    const QString &message() const { return message_; }
    const QString &actionLabel() const { return actionLabel_; }
    double covered() const { return covered_; }
    void setCovered(double covered);

    Q_INVOKABLE void showInfo(const QString &message);
    Q_INVOKABLE void showFailure(const QString &message);
    // With an action button: pressing it dismisses the notice and runs `action` (a notice
    // that was replaced or dismissed forgets its action).
    void showFailure(const QString &message, const QString &actionLabel, std::function<void()> action);
    // The same, with texts read again by retranslate() while the notice shows: for a notice
    // that stays until the person acts on it.
    using Wording = std::function<std::pair<QString, QString>()>;  // message, action label
    void showFailure(Wording wording, std::function<void()> action);
    // An information with an action, its texts read again by retranslate().
    void showOffer(Wording wording, std::function<void()> action);
    // Which notice is on screen: a number each notice shown gets, 0 when none shows.
    std::uint64_t shown() const { return visible_ ? serial_ : 0; }
    // The interface language changed.
    void retranslate();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void triggerAction();

Q_SIGNALS:
    void changed();
    void coveredChanged();

private:
    void _show(Kind kind, const QString &message, const QString &actionLabel, std::function<void()> action);

    QTimer timer_;
    bool visible_ = false;
    Kind kind_ = Kind::Info;
    QString message_;
    QString actionLabel_;
    std::function<void()> action_;
    Wording wording_;
    std::uint64_t serial_ = 0;
    double covered_ = 0;
};

} // namespace mnemara
