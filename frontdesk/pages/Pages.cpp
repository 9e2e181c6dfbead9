/*
 * Builds the main window's notebook page for a page name. The names are compared in a fixed chain,
 * and each page is constructed with the main window. Every name from "a1" to "a30" is tested
 * except "a7" and "a10". Any name that no branch matches, including those two and an empty name,
 * gets a plain TPage that carries the name. Each call constructs a new page object and returns it.
 */
#include "Pages.h"

#include "TPageCancelDeduction.h"
#include "TPageCancelTopUp.h"
#include "TPageCardChange.h"
#include "TPageCardFile.h"
#include "TPageCardFlow.h"
#include "TPageCardLoss.h"
#include "TPageCardQuery.h"
#include "TPageCommission.h"
#include "TPageDataMaintenance.h"
#include "TPageGifts.h"
#include "TPageGoods.h"
#include "TPageGroupSms.h"
#include "TPageLevels.h"
#include "TPageMemberPassword.h"
#include "TPageMemberPoints.h"
#include "TPageMemberSales.h"
#include "TPageModifyPw.h"
#include "TPageOperators.h"
#include "TPagePointsByHand.h"
#include "TPagePointsRate.h"
#include "TPageRecords.h"
#include "TPageRegister.h"
#include "TPageReprint.h"
#include "TPageSale.h"
#include "TPageShops.h"
#include "TPageSingleSms.h"
#include "TPageStaff.h"
#include "TPageTopUp.h"

TPage* CreatePage(TfrmMain& main, const QString& name) {
    // Comparison is exact and case-sensitive, so "A3" or " a3" falls through to the plain page.
    if (name == QLatin1String("a3")) {
        return new TPageRegister(main);
    }
    if (name == QLatin1String("a8")) {
        return new TPageCardFile(main);
    }
    if (name == QLatin1String("a14")) {
        return new TPageCardQuery(main);
    }
    if (name == QLatin1String("a1")) {
        // Names are not tested in numeric order, but each name matches at most one branch, so the
        // order does not change the result.
        return new TPageTopUp(main);
    }
    if (name == QLatin1String("a2")) {
        return new TPageReprint(main);
    }
    if (name == QLatin1String("a9")) {
        return new TPageRecords(main);
    }
    if (name == QLatin1String("a11")) {
        return new TPageCardFlow(main);
    }
    if (name == QLatin1String("a15")) {
        return new TPageOperators(main);
    }
    if (name == QLatin1String("a19")) {
        return new TPageSale(main);
    }
    if (name == QLatin1String("a21")) {
        return new TPageMemberSales(main);
    }
    if (name == QLatin1String("a22")) {
        return new TPageMemberPoints(main);
    }
    if (name == QLatin1String("a13")) {
        return new TPageDataMaintenance(main);
    }
    if (name == QLatin1String("a17")) {
        return new TPageGoods(main);
    }
    if (name == QLatin1String("a18")) {
        return new TPageStaff(main);
    }
    if (name == QLatin1String("a12")) {
        return new TPageShops(main);
    }
    if (name == QLatin1String("a16")) {
        return new TPageModifyPw(main);
    }
    if (name == QLatin1String("a6")) {
        return new TPageCardChange(main);
    }
    if (name == QLatin1String("a24")) {
        return new TPageCardLoss(main);
    }
    if (name == QLatin1String("a25")) {
        return new TPageMemberPassword(main);
    }
    if (name == QLatin1String("a4")) {
        return new TPageCancelTopUp(main);
    }
    if (name == QLatin1String("a5")) {
        return new TPageCancelDeduction(main);
    }
    if (name == QLatin1String("a23")) {
        return new TPagePointsByHand(main);
    }
    if (name == QLatin1String("a26")) {
        return new TPageLevels(main);
    }
    if (name == QLatin1String("a27")) {
        return new TPagePointsRate(main);
    }
    if (name == QLatin1String("a28")) {
        return new TPageGifts(main);
    }
    if (name == QLatin1String("a20")) {
        return new TPageCommission(main);
    }
    if (name == QLatin1String("a29")) {
        return new TPageGroupSms(main);
    }
    // Last name tested; anything not matched by now reaches the plain page below.
    if (name == QLatin1String("a30")) {
        return new TPageSingleSms(main);
    }
    // A page whose feature is not built yet: it shows nothing.
    return new TPage(main, name);
}
