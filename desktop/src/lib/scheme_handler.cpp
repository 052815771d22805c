/*
 * Answers requests on the app's scheme from the embedded UI. Any host other than the app's own
 * fails as not found. Every path on the own host gets content, with index.html as the fallback.
 */
#include "lib/scheme_handler.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include "lib/capability.h"
#include "lib/content.h"

namespace nimbrel {

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestUrl().host() != QLatin1String(kAppHost)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const Content content = serve_content(job->requestUrl().path().toStdString());
    // The buffer is parented to the job, so Qt frees it together with the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(content.bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(content.media_type), buffer);
}

void install_app_scheme_handler(QWebEngineProfile* profile) {
    profile->installUrlSchemeHandler(kAppScheme, new AppSchemeHandler(profile));
}

}  // namespace nimbrel
