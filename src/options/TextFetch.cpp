/*
 * Runs one HTTP GET at a time and reports its end through a single finished() signal. start()
 * creates the reply and arms the deadline, readSome() collects bytes as they arrive, and
 * replyDone() turns the end state into a Result for finish() to emit. Time-out, cancel() and the
 * checks in readSome() do not report by themselves: they leave a reason in abortReason_ and abort
 * the reply, whose own finished signal then leads to replyDone().
 */
#include "TextFetch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace brindle {

namespace {

// The system's proxy settings for this manager only, so other parts keep their own.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};

QString agentName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return name.isEmpty() ? QStringLiteral("brindle") : name;
}

} // namespace

TextFetch::TextFetch(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this))
{
    // The manager takes ownership of the factory, so nothing here deletes it.
    manager_->setProxyFactory(new SystemProxies);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The reason comes before abort(), which can run replyDone() before it returns; set later,
        // it would be missing from the result.
        abortReason_ = QStringLiteral("timed out");
        if (reply_)
            reply_->abort();
    });
}

TextFetch::~TextFetch()
{
    if (reply_) {
        // Still connected, abort() would run replyDone() and emit finished() from an object being
        // destroyed.
        reply_->disconnect(this);
        reply_->abort();
        delete reply_;
    }
}

bool TextFetch::start(const QUrl& address)
{
    if (reply_ || !address.isValid() || (address.scheme() != "http" && address.scheme() != "https"))
        return false;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader, agentName());
    // The stated length must be the length of the bytes we read, so no compression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A reason left from the last fetch would make readSome() return at once and replyDone()
    // report the old failure.
    body_.clear();
    length_ = -1;
    abortReason_.clear();
    abortStatus_ = Status::Failed;
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &TextFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &TextFetch::replyDone);
    // Started once and not renewed by arriving data, so a slow trickle of bytes also times out. A
    // setTimeout() during a fetch counts from the next one.
    deadline_.start(timeoutMs_);
    return true;
}

void TextFetch::cancel()
{
    if (!reply_)
        return;
    abortReason_ = QStringLiteral("cancelled");
    reply_->abort();
}

void TextFetch::readSome()
{
    if (!reply_ || !abortReason_.isEmpty())
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before anything is read, so an error page never gets into body_.
    if (status >= 400) {
        abortReason_ = QStringLiteral("HTTP status %1").arg(status);
        abortStatus_ = Status::ServerError;
        reply_->abort();
        return;
    }
    const QVariant stated = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (!stated.isValid()) {
        abortReason_ = QStringLiteral("no Content-Length");
        reply_->abort();
        return;
    }
    length_ = stated.toLongLong();
    // Judged by the stated length, before any of the body is kept: 1048576 bytes pass, 1048577 do
    // not.
    if (length_ > MaxBytes) {
        abortReason_ = QStringLiteral("body of %1 bytes is too large").arg(length_);
        abortStatus_ = Status::ServerError;
        reply_->abort();
        return;
    }
    // With 100 bytes stated and 80 kept, room is 20: of 50 new bytes, 20 are added and 30 dropped.
    const qint64 room = length_ - body_.size();
    if (room > 0)
        body_ += reply_->read(room);
    reply_->readAll(); // anything past the stated length is not ours
}

void TextFetch::replyDone()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    // An empty body may bring no readyRead(), so the checks run here too; a reason they set is
    // picked up just below.
    if (reply->error() == QNetworkReply::NoError)
        readSome();
    Result result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Our own reason goes first, since an aborted reply also carries Qt's general "cancelled"
    // error.
    if (!abortReason_.isEmpty()) {
        result.status = abortStatus_;
        result.error = abortReason_;
    } else if (status >= 400) {
        // Qt reports statuses such as 404 as reply errors too, so this must precede the error()
        // test or they would end as Failed.
        result.status = Status::ServerError;
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else if (!reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        result.error = QStringLiteral("no Content-Length");
    } else if (status < 200 || status >= 300) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.status = Status::Ok;
        result.body = body_;
    }
    finish(std::move(result));
}

void TextFetch::finish(Result result)
{
    deadline_.stop();
    if (reply_) {
        reply_->disconnect(this);
        // This runs inside the reply's own signal, so the reply cannot be deleted directly. With
        // reply_ null before the emit, a slot may call start() again.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    body_.clear();
    emit finished(result);
}

} // namespace brindle
