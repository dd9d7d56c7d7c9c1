#pragma once

// The stores of an open profile, the image store in the same data directory and the import
// written through them.

#include "brainstorm/exchange/import_apply.h"
#include "brainstorm/images/image_store.h"
#include "operations_fixture.h"

#include <QDir>
#include <QFile>

namespace tav::brainstorm::exchange::testing {

class ExchangeFixture : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        m_images = std::make_unique<ImageStore>(m_tmp.path());
        build();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp.path() + QStringLiteral("/in/") + name;
        QDir().mkpath(m_tmp.path() + QStringLiteral("/in"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    ImportResult apply(const ImportPlan &plan, const std::optional<QString> &target = {})
    {
        StoresImportTarget writer(stores(), *m_images);
        return applyImportPlan(plan, target, writer);
    }
    QStringList storedImages() const
    {
        return QDir(m_images->imagesDirectory()).entryList(QDir::Files);
    }

    std::unique_ptr<ImageStore> m_images;
};

// A brainstorm file of the given name with no nodes.
inline QByteArray plainBrainstorm(const QString &name)
{
    return QStringLiteral(R"({"format":"tavrino.brainstorm","brainstorm":{"name":"%1"}})")
        .arg(name)
        .toUtf8();
}

} // namespace tav::brainstorm::exchange::testing
