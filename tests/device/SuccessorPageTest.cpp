/*
 * Feeds literal page, header and JSON fragments to the SuccessorPage parsers and compares what
 * they recognise or extract, with no device or connection involved. The parsers cover what a
 * session with a pfSense or OPNsense device has to decide from an answer: whose login page it is,
 * which token to post back, whether a body is a configuration, and how a reboot is asked for and
 * confirmed. The tables mix well-formed input with truncated and misleading input, which has to
 * yield false, None or an empty optional.
 */
#include "device/SuccessorPage.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace cfgvault;
using namespace cfgvault::SuccessorPage;

TEST(SuccessorPageTest, LoginPagesAreToldApart) {
    // Both login fields must be there as inputs: one of them, or their names in plain text, gives
    // None even beside the word pfSense. The title or a __csrf_magic input then settles the
    // product, and without such a mark the answer is Either.
    const struct {
        QByteArray page;
        Login login;
    } cases[] = {
        {"<title>pfSense - Login</title><form><INPUT name=usernamefld><input "
         "name='passwordfld' type=password></form>",
         Login::PfSense},
        {"<form><input type='hidden' name='__csrf_magic' value='sid:1'><input name=usernamefld>"
         "<input name=passwordfld></form>",
         Login::PfSense},
        {"<title>Login | OPNsense</title><input name=\"usernamefld\"><input name=\"passwordfld\">",
         Login::OpnSense},
        {"<input name=usernamefld><input name=passwordfld>", Login::Either},
        {"<input name=usernamefld> pfSense", Login::None},
        {"<p>usernamefld passwordfld pfSense</p>", Login::None},
        {"", Login::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loginOf(c.page), c.login) << c.page.constData();
}

TEST(SuccessorPageTest, TheCsrfMagicTokenComesFromTheInputOrTheScript) {
    // The hidden input wins over the script, so sid:a,1 beats sid:b,2. In the script an empty
    // string is passed over for a later assignment, while a comparison with ==, an unclosed string
    // or one broken by a newline gives no token.
    const struct {
        QByteArray page;
        std::optional<QByteArray> token;
    } cases[] = {
        {"<input type='hidden' name='__csrf_magic' value=\"sid:a,1\" />"
         "<script>var csrfMagicToken = \"sid:b,2\";</script>",
         QByteArray("sid:a,1")},
        {"<script>var csrfMagicToken = \"sid:b,2\";var csrfMagicName = \"__csrf_magic\";</script>",
         QByteArray("sid:b,2")},
        {"var csrfMagicToken='sid:c'", QByteArray("sid:c")},
        {"csrfMagicToken = \"\"; csrfMagicToken = \"x\"", QByteArray("x")},
        {"if (csrfMagicToken) csrfMagicToken == 1", std::nullopt},
        {"var csrfMagicToken = \"cut", std::nullopt},
        {"var csrfMagicToken = \"split\nline\"", std::nullopt},
        {"csrfMagicToken", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csrfMagicToken(c.page), c.token) << c.page.constData();
}

TEST(SuccessorPageTest, OpnSensesFieldIsTheFirstHiddenInputWithNameAndValue) {
    // Three inputs are passed over before Wq2: one has an empty name, Wq1 has an empty value, and
    // t is not hidden. The type matches in either case, and n2 comes too late.
    const std::optional<Field> field = opnSenseCsrfField(
        "<input type=hidden name=\"\" value=x><input type=\"hidden\" name=\"Wq1\" value=\"\">"
        "<input type='text' name='t' value='v'><input type=\"HIDDEN\" name=\"Wq2\" "
        "value=\"t&amp;k\" autocomplete=\"new-password\" /><input type=hidden name=n2 value=v2>");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->name, "Wq2");
    // Entities are decoded, so the value posted back is t&k and not the page's t&amp;k.
    EXPECT_EQ(field->value, "t&k");
    // A hidden input that bears a login field's name is not taken for the token.
    EXPECT_FALSE(opnSenseCsrfField("<input type=hidden name=usernamefld value=u>"));
    EXPECT_FALSE(opnSenseCsrfField("<form></form>"));
}

TEST(SuccessorPageTest, TheRootElementIsReadPastTheProlog) {
    // A byte order mark, blanks, comments, processing instructions and a DOCTYPE may precede the
    // root. The quoted > in the entity must not end the DOCTYPE early. The name has to match
    // whole, and its tag has to be closed.
    const struct {
        QByteArray body;
        bool pfsense;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<pfsense>\n</pfsense>", true},
        {"\xEF\xBB\xBF  <!-- saved --><?pi x?><!DOCTYPE pfsense [<!ENTITY a \">\">]><pfsense/>",
         true},
        {"<pfsense attr='1'>", true},
        {"<pfsensex>", false},
        {"<opnsense>", false},
        {"<pfsense", false},
        {"text <pfsense>", false},
        {"<!-- cut", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasRoot(c.body, "pfsense"), c.pfsense) << c.body.constData();
}

TEST(SuccessorPageTest, AnswersOfDownloadsAndReboots) {
    // Case and leading blanks don't matter, but the type must be the whole word, so "attachments"
    // fails.
    EXPECT_TRUE(isAttachment("attachment; filename=config.xml"));
    EXPECT_TRUE(isAttachment(" Attachment"));
    EXPECT_FALSE(isAttachment("inline; filename=config.xml"));
    EXPECT_FALSE(isAttachment("attachments"));
    EXPECT_FALSE(isAttachment(""));

    EXPECT_TRUE(saysRebooting("<p>Rebooting</p>"));
    EXPECT_FALSE(saysRebooting("<p>Reboot</p>"));

    EXPECT_TRUE(statusIsOk("{\"status\":\"ok\"}"));
    // Only the outermost object's status counts: the "no" nested in the array does not spoil this
    // answer, and the nested "ok" below does not rescue the other.
    EXPECT_TRUE(statusIsOk(" { \"other\": [1, {\"status\": \"no\"}], \"status\" : \"ok\" } "));
    EXPECT_FALSE(statusIsOk("{\"status\":\"failed\"}"));
    EXPECT_FALSE(statusIsOk("{\"result\":{\"status\":\"ok\"}}"));
    EXPECT_FALSE(statusIsOk("[\"status\",\"ok\"]"));
    EXPECT_FALSE(statusIsOk("{\"status\":\"ok\""));
    EXPECT_FALSE(statusIsOk(""));
}

TEST(SuccessorPageTest, ThePlainRebootIsTheModeTheRebootPageOffers) {
    const QByteArray lowercase =
        "<select class=\"form-control\" name=\"rebootmode\" id=\"rebootmode\">"
        "<option value=\"reboot\">Normal Reboot</option>"
        "<option value=\"fsckreboot\">Reboot with Filesystem Check</option>"
        "<option value=\"reroot\">Reroot</option></select>";
    EXPECT_EQ(plainRebootMode(lowercase), QByteArray("reboot"));
    // The mode is returned in the page's own spelling, here with unquoted names, unclosed options
    // and another mode listed first.
    EXPECT_EQ(plainRebootMode("<SELECT name=rebootmode><option value='Reroot'>"
                              "<OPTION selected value='Reboot'>Normal reboot</SELECT>"),
              QByteArray("Reboot"));
    // Another list's options, options past the list's end and the button of the
    // releases before the list are no mode.
    EXPECT_EQ(plainRebootMode("<select name=\"other\"><option value=\"reboot\"></select>"
                              "<select name=\"rebootmode\"><option value=\"reroot\"></select>"
                              "<option value=\"reboot\">"),
              std::nullopt);
    EXPECT_EQ(plainRebootMode("<button type=\"submit\" name=\"Submit\" value=\"Reboot\">"),
              std::nullopt);
    // An option without a value attribute offers no mode, whatever its text says.
    EXPECT_EQ(plainRebootMode("<select name=\"rebootmode\"><option>reboot</option>"), std::nullopt);
}

TEST(SuccessorPageTest, AnApiWithoutTheControllerSaysSo) {
    // OPNsense 23.1's answer for the backup's path, as its dispatcher writes it.
    EXPECT_TRUE(namesMissingController(
        "{\"message\":\"controller OPNsense\\\\Core\\\\Api\\\\BackupController not found\","
        "\"status\":400}"));
    // A missing action is not a missing controller, and the phrase outside a JSON answer doesn't
    // count either.
    EXPECT_FALSE(namesMissingController("{\"message\":\"action download not found\"}"));
    EXPECT_FALSE(namesMissingController("{\"status\":400,\"message\":\"Authentication Failed\"}"));
    EXPECT_FALSE(namesMissingController("controller x not found"));
    EXPECT_FALSE(namesMissingController(""));
}
