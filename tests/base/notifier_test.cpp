#include "base/notifier.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace tav {
namespace {

TEST(NotifierTest, EmitsOneChangePerNewValue)
{
    Notifier<QList<QString>> notifier;
    QList<QList<QString>> seen;
    QObject::connect(&notifier, &NotifierBase::changed, [&] { seen.append(notifier.value()); });
    notifier.set({QStringLiteral("a")});
    notifier.set({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QList<QString> {QStringLiteral("a")});
    EXPECT_EQ(seen[1].size(), 2);
    // A value handed out earlier is not changed by a later publication.
    QList<QString> held = notifier.value();
    notifier.set({});
    EXPECT_EQ(held.size(), 2);
    EXPECT_TRUE(notifier.value().isEmpty());
}

} // namespace
} // namespace tav
