#include "device/DeviceProxy.h"

#include <QUrl>

#include <curl/curl.h>

namespace cfgvault {

void DeviceProxy::applyTo(CURL* handle) const {
    switch (route) {
    case Route::Environment:
        break; // libcurl's own reading, as curl's
    case Route::Direct:
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        break;
    case Route::Through:
        curl_easy_setopt(handle, CURLOPT_PROXY, url.toUtf8().constData());
        // A proxy the user named is for every device: the no_proxy of a shell
        // that started the program does not take hosts out.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        break;
    }
}

QList<QByteArray> DeviceProxy::passwords() const {
    if (route != Route::Through)
        return {};
    const QUrl parsed(url);
    QList<QByteArray> texts;
    for (const QString& text :
         {parsed.password(QUrl::FullyEncoded), parsed.password(QUrl::FullyDecoded)}) {
        if (!text.isEmpty())
            texts << text.toUtf8();
    }
    return texts;
}

} // namespace cfgvault
