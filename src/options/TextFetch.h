#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace brindle {

// Fetches a small text file over http or https without blocking: the reply is read on the
// event loop of the thread that owns this object (the user-interface thread).
//
// The body counts only when the server states its length (Content-Length); at most that many
// bytes are kept, and never more than MaxBytes. Redirects are followed up to 10 times and never
// from https to http; the system's proxy settings apply; the whole exchange gives up after the
// time-out. One fetch at a time; cancel() or destroying the object aborts it.
class TextFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr qint64 MaxBytes = 1 << 20;
    static constexpr int MaxRedirects = 10;

    enum class Status {
        Ok, // body holds the text
        Failed, // no connection, time-out, no stated length, a refused redirect
        ServerError, // the server answered with an error status or an oversized body
    };
    struct Result {
        Status status = Status::Failed;
        QByteArray body;
        QString error; // why, for tests and diagnostics
    };

    explicit TextFetch(QObject* parent = nullptr);
    ~TextFetch() override;

    void setTimeout(int ms) { timeoutMs_ = ms; }
    bool busy() const { return reply_ != nullptr; }
    // false (and no signal) when a fetch is running or the address is not http/https.
    bool start(const QUrl& address);
    void cancel();

signals:
    // Once per started fetch, after this object is idle again.
    void finished(const brindle::TextFetch::Result& result);

private:
    void readSome();
    void replyDone();
    void finish(Result result);

    QNetworkAccessManager* manager_ = nullptr;
    QNetworkReply* reply_ = nullptr; // the running fetch, owned until finish()
    QTimer deadline_;
    int timeoutMs_ = DefaultTimeoutMs;
    QByteArray body_;
    qint64 length_ = -1;
    QString abortReason_;
    Status abortStatus_ = Status::Failed;
};

} // namespace brindle
