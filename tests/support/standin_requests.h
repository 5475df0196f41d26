#pragma once
// Raw requests to the in-process stand-in, for the tests that speak its HTTP shapes themselves:
// the bearer grant when one is given, a JSON body when one is given.

#include "await.h"
#include "net/http_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <utility>

namespace kavlo_test {

inline HttpResponse standinRequest(HttpClient& client, const QByteArray& method, const QString& path, const QString& grant,
                                   const QByteArray& body = {}, QList<std::pair<QString, QString>> query = {}) {
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.query = std::move(query);
    if (!grant.isEmpty()) request.setHeader("Authorization", "Bearer " + grant.toUtf8());
    request.body = body;
    if (!body.isEmpty()) request.setHeader("Content-Type", "application/json");
    return *await(client.send(std::move(request)));
}

inline HttpResponse standinPost(HttpClient& client, const QString& path, const QString& grant, const nlohmann::ordered_json& body) {
    return standinRequest(client, "POST", path, grant, QByteArray::fromStdString(body.dump()));
}

// A text member of a JSON answer; empty when the answer is not an object or has no such text.
inline QString answerText(const HttpResponse& response, const char* member) {
    const auto reply = response.jsonObject();
    if (!reply) return {};
    const auto it = reply->find(member);
    return it != reply->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace kavlo_test
