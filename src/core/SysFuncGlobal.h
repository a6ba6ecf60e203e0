#pragma once
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <array>

#include "core/SessionRecords.h"

namespace till {

// Serial line settings of a device port as the configuration file gives them.
struct SerialLineSettings {
    QString Port;
    QString BaudRate;
    QString DataBits; // "ByteSize" for the pole display
    QString StopBits;
    QString Parity;
};

struct ScaleConfig {
    QString Active; // "Y": a serial weighing scale is attached
    SerialLineSettings Line;
    QString SendRequest; // "Y": Request is sent before each reading
    QString Request;
    QString RaiseDTR;
    QString RaiseRTS;
};

struct CashDeviceConfig {
    QString InitSettings;
    QString UseComPort;
    QString ComPort;
    QString UseNetwork;
    QString NetworkAddress;
    QString NetworkPort;
};

// Till-database connection values from [Database]. The password never leaves this struct
// except as the driver's own password setting.
struct TillDbSettings {
    QString Engine; // "SQLite" (default) or "PostgreSQL"
    QString Server; // PostgreSQL host
    QString Port; // PostgreSQL port, empty for the driver default
    QString Database; // SQLite: file, relative to the program folder; PostgreSQL: database name
    QString UserName;
    QString Password;
    QString Encrypt; // "Y": TLS with certificate verification
    QString CloudHostMarker; // server names containing it are always encrypted
    QString Schema; // PostgreSQL schema to work in (empty: the default search path)
    int BusyTimeoutMs = 10000; // SQLite: how long a write waits for another process's lock
};

struct MailSettingsT {
    QString Host;
    int Port = 587;
    QString User;
    QString Password;
    QString AuthKind = QStringLiteral("Login");
    QString SenderAddress;
    QString SenderName;
    bool ImplicitTLS = false;
    bool ExplicitTLS = true;
    // The certificates the mail server's is checked against; blank: the system's trust store.
    QString CAFile;
};

struct StatusPanel {
    QString Text;
    QString Kind; // "Msg", "Info", "Error", "Warn"
};

// The suite web API's base address when [Till] SuiteApiAddress is blank.
inline constexpr const char* kDefaultSuiteApiAddress = "https://webapi.brevant.invalid/v2/";

// Program-wide session state. Every unit reads the same values through Glob().
struct SysGlobals {
    // Identity and session
    QString SystemCode = QStringLiteral("BREVANT");
    QString ModuleCode = QStringLiteral("TIL");
    QString SessionCO;
    QString SessionBranch;
    QString SessionTillNo;
    QString SessionUserCode;
    QString SessionUserGroup;
    QString SessionCashierName;
    int SessionCashupNo = 0;
    QString SessionTillStatus;
    int SessionPeriod = 0;
    QString StockBranch;
    QString DebtorBranch;
    QString DefaultCashAccount;
    QString SessionSalesRepCode;
    QString SessionSalesRepName;
    QString LoyaltyUse;
    QString MachineName;
    QString VolumeSerial;
    QString ProgramVersion;
    QString ProgramFileName;

    // Configuration values
    TillDbSettings TillDb;
    QString TillCode; // [Till] TillNo; becomes SessionTillNo when the profile loads
    QString LayoutMode; // "K" keyboard, "T" touch
    QString ServerCheckSeconds = QStringLiteral("10");
    QString PrinterType;
    QString PoleDisplayMode;
    QString ScreenMode = QStringLiteral("0");
    QString SlipPrinterSetting;
    QString SlipCodePage = QStringLiteral("Windows-1252"); // [Till] CodePage: how slip text becomes bytes
    QString InnervationWebAddress; // [Till] InnervationWebAddress: printed on INNERVATION withdrawal slips
    QString SaleSlipForm;
    QString PaymentSlipForm;
    QString MonitorActive = QStringLiteral("N");
    QString CashDeviceActive;
    CashDeviceConfig CashDeviceSettings;
    QString ScaleFileActive;
    QString ScaleFileFolder;
    SerialLineSettings PoleSettings;
    ScaleConfig ScaleSettings;
    QString BioActive = QStringLiteral("N");
    QString BioDeviceCode;
    QString BioReader; // [Fingerprint] Reader: the reader driver ("Simulated" ...)
    QString DefaultUserPassword = QStringLiteral("KWP507"); // [Till] DefaultPassword
    QString SupervisorKeySecret; // [Till] SupervisorKeySecret: keys the supervisor keys' check digits
    // [Till] SuperUserMarker: the supervisor card number of a user whose typed prices become
    // deal prices; empty: nobody's.
    QString SuperUserMarker = QStringLiteral("**CHIEF**");
    QString CashCollectActive;
    QString CashRecyclerServiceAddress;
    QString CashRecyclerUser;
    QString CashRecyclerPassword;
    // [CashRecycler] AuthorityFile: authorities (PEM) trusted beside the system's for the
    // device's own https certificate; the card hosts never trust it.
    QString CashRecyclerAuthorityFile;
    // [CashRecycler] DefaultHost: the device's LAN address used when ServiceAddress is blank.
    QString CashRecyclerDefaultHost = QStringLiteral("192.168.1.100");
    // [CashRecycler] ServiceNamespace / SchemaNamespace: the device's published URIs.
    QString CashRecyclerServiceNamespace = QStringLiteral("http://www.glory.co.jp/bruebox.wsdl");
    QString CashRecyclerSchemaNamespace = QStringLiteral("http://www.glory.co.jp/bruebox.xsd");
    // [Till] CardAuthorityFile: authorities (PEM) trusted beside the system's for the card
    // switch and other outside services, for a switch with a private certificate.
    QString CardAuthorityFile;
    // [Till] SuiteApiAddress: the suite web API's base address (ends in "/v2/").
    QString SuiteApiAddress = QString::fromLatin1(kDefaultSuiteApiAddress);
    // [Till] CardSwitchNamespace: the service namespace of the bank's SOAP card switch.
    QString CardSwitchNamespace = QStringLiteral("urn:cardswitch:transact:v2");
    // [Till] ESocketNamespace: the interface namespace of the eSocket.POS PIN-entry service;
    // set it to the URI the service publishes (the default is a placeholder).
    QString ESocketNamespace = QStringLiteral("http://esocket.invalid/Postilion/eSocket.POS/");

    // Paths, each ending with "/"
    QString AppPath;
    QString TempPath;
    QString SqlPath;
    QString LogsPath;
    QString ReportLayoutsPath;
    QString HelpFile;

    // Errors and messages
    QString LastErrorText;
    int LastErrorStatus = 0; // beside LastErrorText: 99 when a print form look-up failed
    int CardSlipOffline = 0; // card slips: 1 prints the offline wording
    int WithdrawalSlipOffline = 0; // withdrawal slips: 1 prints the offline layout
    QString ErrorExtraText;
    // RepName and Description of the report definition the viewer or the designer last read
    QString CurrentReportName;
    QString CurrentReportDescription;
    QString AccessCheckText;
    std::array<StatusPanel, 3> StatusPanelTexts;

    // Shared buffers
    QStringList AppLogLines;
    QStringList DebugLogLines;
    QByteArray SaleBannerImage;
    std::array<QString, 15> DocBufStr;
    std::array<int, 12> DocBufInt{};
    std::array<double, 12> DocBufDbl{};
    std::array<QString, 6> DocBufFlag;
    QString LastDocTxTp;
    QString LastDocNo;
    // Transaction type of the open document; the document store sets it when a document
    // opens and clears it when the document is done. The debug log reads it.
    QString OpenDocumentTxTp;
    MailSettingsT MailSettings;

    // The parked sale last recalled into the open document
    QString ImportedDocAccount;
    QString ImportedDocName;
    QString ImportedDocNo;
    QString ImportedDocTxTp;
    QString ImportedDocSalesrep;

    // Session lists (core/SessionRecords.h)
    TParameterList TillParamList;
    TParameterList SuperParamList;
    TAccessRuleList UserAccessList;
    TAccessRuleList SuperAccessList;
    TVatRateList VatRateList;
    TReportCriterionList ReportCriteriaList;
    TReportCriterionList ReportCriteriaList2;
    TImportedDocumentList ImportedDocList;
    TQuickSubMenuList QuickSubMenuList;
    TVariantPromoList VariantPromoList;
    // Beside the variant list: its tier counts, the customer it was loaded for, and the mark
    // the next revaluation writes into the lines it reprices.
    int VarTierCount = 0;
    int VarMultiTierCount = 0;
    QString VarPromoAccount;
    int VarMarkPromoNo = 0;
    QString VarMarkPromotion;
    QString VarMarkPromotionType;
    QString VarMarkPromotionCode;
    TComboHdrList ComboHdrList;
    TComboDetlList ComboDetlList;
    TComboAllocList ComboAllocList;
    TPriceGridList PriceGridList;

    // Session values the session build fills (core/SessionLoad.h)
    QString LoginUserCode; // the user whose session is built
    QString LoginMessage; // why the build failed, for the log-in screen
    QString SessionLoadError; // a loader's reason
    TUserProfile UserProfile;
    QString SessionPrinter;
    TCompanyDetails CompanyDetails;
    TBranchDetails BranchDetails;
    TTillSettings TillSettings;
    TCardTerminal CardTerminal;
    // Whether the eSocket terminal is to be initialised on its next connect (never set in a
    // session).
    bool CardTerminalInit = false;
    std::array<QString, 4> TenderName; // TenderName1 to TenderName4
    int SlipLineWidth = 39;
    int SlipItemWidth = 28;

    // Log-in (core/LogIn.h): the pair being verified, never logged or shown
    QString LoginPassword;
    QString LoginUserName;

    // Printer control strings
    QByteArray PrtReverseBoldOn;
    QByteArray PrtBoldOn;
    QByteArray PrtReverseBoldOff;
};

SysGlobals& Glob();

// Back to the start values of a fresh process (tests use it between cases).
void sfg_ResetGlobals();

} // namespace till
