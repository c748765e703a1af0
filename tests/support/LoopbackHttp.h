#pragma once
// A small HTTP server on 127.0.0.1 for the widget suites, on the test's own event loop (make the
// QApplication first).
// Each route answers with the raw bytes given (status line, headers, body) and then closes the
// connection; a route with no bytes accepts the request and never answers.
#include <map>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

class LoopbackHttp : public QObject {
public:
    LoopbackHttp()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void route(const QByteArray& path, const QByteArray& response) { routes_[path] = response; }
    int requests() const { return requests_; }
    const QByteArray& lastRequest() const { return last_; }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray withoutLength(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray status(int code, const QByteArray& body = "gone")
    {
        return "HTTP/1.1 " + QByteArray::number(code) +
            " Status\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    static QByteArray redirect(const QByteArray& location)
    {
        return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests_;
        last_ = request;
        const QByteArray path = request.split(' ').value(1);
        const QByteArray response = routes_.count(path) ? routes_[path] : status(404);
        pending_.erase(socket);
        if (response.isEmpty())
            return; // stalls: the connection stays open and silent
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QByteArray, QByteArray> routes_;
    std::map<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
    QByteArray last_;
};

} // namespace testsupport
