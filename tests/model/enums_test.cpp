/*
 * Checks the text forms of the model's enums: indexes follow the declared order, parsing accepts
 * just the exact bare name, and a pen size that names no form becomes a curve.
 */
#include "model/records/enums.h"

#include <gtest/gtest.h>

namespace tav::model {
namespace {

TEST(EnumsTest, NamesRoundTripInDeclaredOrder)
{
    const auto sides = enumValues<ConnectionSide>();
    ASSERT_EQ(sides.size(), 4u);
    EXPECT_EQ(enumIndex(ConnectionSide::left), 3);
    EXPECT_EQ(enumIndex(CalendarZoom::month), 1);
    EXPECT_EQ(enumName(StiftForm::kurve), "kurve");
    EXPECT_EQ(enumName(AuthStatus::needsEmailConfirmation), "needsEmailConfirmation");
    EXPECT_EQ(enumFullName(ShortcutScope::home), "ShortcutScope.home");
    // Walks the declared values, so a newly added form is covered without a change here.
    for (StiftForm f : enumValues<StiftForm>())
        EXPECT_EQ(enumFromName<StiftForm>(enumName(f)), f);
    for (Einbauart e : enumValues<Einbauart>())
        EXPECT_EQ(enumFromName<Einbauart>(enumName(e)), e);
}

TEST(EnumsTest, NamesAreCaseSensitive)
{
    EXPECT_EQ(enumFromName<SpaceRole>(u"viewer"), SpaceRole::viewer);
    EXPECT_EQ(enumFromName<SpaceRole>(u"Viewer"), std::nullopt);
    EXPECT_EQ(enumFromName<SpaceRole>(u""), std::nullopt);
    // The full name, as enumFullName builds it, is not accepted for parsing.
    EXPECT_EQ(enumFromName<SidebarArea>(u"SidebarArea.boards"), std::nullopt);
}

// A pen node keeps its form in the size field, where other nodes hold sizes such as "medium".
TEST(EnumsTest, PenSizeNamingNoFormIsCurve)
{
    EXPECT_EQ(stiftFormFromSize(u"rechteck"), StiftForm::rechteck);
    EXPECT_EQ(stiftFormFromSize(u"medium"), StiftForm::kurve);
    EXPECT_EQ(stiftFormFromSize(u""), StiftForm::kurve);
}

} // namespace
} // namespace tav::model
