// What the direct top-up and Chat 4 Change screens share: the numbered error reports, the
// client's log file, the server light, the number pad, the sale buttons and the one sale of
// an opening run through the value-added-service sale flow (version C).
#pragma once
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/switch/VasTopupClients.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSqlRecord;
class QTableWidget;

namespace till {

// A sale without an amount is refused before anything is asked or sent.
inline const QString kTopupAmountRequired = QStringLiteral("An amount is required. Please enter the amount to sell.");

namespace ui {
class TillTimer;
}

// Back, "*", "-", "+", 0 to 9, Enter and "." for the screen's fields; its keys never take the
// focus and type into the field that has it.
class TVasNumPad : public QWidget {
    Q_OBJECT
public:
    explicit TVasNumPad(QWidget* parent = nullptr);
    // "0" to "9", ".", "-", "+", "*", "BACK", "ENTER".
    void press(const QString& key);
};

class TVasTopupScreen : public QDialog {
    Q_OBJECT
public:
    // The tender screen the sale runs (tests put a scripted one in its place).
    std::function<QString()> RunTender;

    // Screen fields.
    QString sStockCode;
    int sErrorCounter = 0;
    double sTotalIncl = 0;
    double sChange = 0;

    QLineEdit* edAmount = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSelect = nullptr;
    QLabel* imgServerGreen = nullptr;
    QLabel* imgServerRed = nullptr;
    ui::TillTimer* timerCheckServer = nullptr;
    TVasNumPad* TKNumPad = nullptr;

    // One report: the next number of this opening ("302A-1" ...), the system error dialog,
    // and with `logged` the client's log at error level.
    void ReportError(const QString& message, const QString& routine, bool logged);
    void EnableSaleButtons(bool enabled);
    void timerCheckServerTimer();
    TVasSaleFlow* flow() const { return m_flow.get(); }
    // The grid navigation buttons.
    void btnGridTopClick();
    void btnGridPrevClick();
    void btnGridNextClick();
    void btnGridBottomClick();

protected:
    TVasTopupScreen(TSysAeonMarkedClient& client, const QString& unit, const QString& errorPrefix,
                    const QString& logPrefix, QWidget* parent);
    ~TVasTopupScreen() override;

    // The opening common to both: timer, counter, log file, client settings, cash account,
    // stock item, currency. False when the screen must close (reported).
    bool OpenCommon();
    // The amount field's value, 0 for anything that is no number.
    double amount() const;
    // "R 29.00": the currency symbol, a blank and the amount as "#,##0.00".
    QString moneyText(double value) const;
    void saveLog();
    void log(const QString& text, TVasLevel level = TVasLevel::Info);
    // The sale from the confirmed question to its end: the screen closes after it, unless it
    // failed before its working document or waits to be completed again.
    void RunConfirmedSale(const QString& successLog);
    // The grid the navigation buttons move in.
    QTableWidget* m_grid = nullptr;

    // The screen's part of the sale.
    virtual void FillHeader() = 0;
    virtual TVasSaleLine SaleLine() const = 0;
    virtual bool Call_Requests(TVasSaleFlow& flow, const QSqlRecord& line) = 0;
    virtual void ConfigurePolicy(TVasSalePolicy& policy) const = 0;

    // The sale line of the amount entered: its VAT out of the document line's rate.
    TVasSaleLine TopupSaleLine(const QString& productName, const QString& productCode) const;
    // What a top-up's request takes from its sale line and the session.
    struct TTopupRequest {
        QString description;
        double total = 0;
        QString reference, saleDate; // the sale's reference; its date as yyyy-mm-dd
        QString terminalId, transDateTime, authoriser; // stamped as the request is filled
    };
    // The line's description, total, reference and date (logged as the calls start).
    TTopupRequest RequestOfLine(const TVasSaleFlow& flow, const QSqlRecord& line);
    // The till, the time now and the user.
    void StampRequest(TTopupRequest& r) const;
    // A top-up client's request fields, both clients naming them alike.
    template <class Client>
    void SetRequestFields(Client& c, TTopupRequest r)
    {
        StampRequest(r);
        c.Reference = r.reference;
        c.ReconTerminalId = r.terminalId;
        c.ReconTransDateTime = r.transDateTime;
        c.Date = r.saleDate;
        c.ProductName = r.description;
        c.Amount = r.total;
        c.Authoriser = r.authoriser;
        log(QStringLiteral("Set request parameters for top-up"));
    }

    // Call_Requests' answer through the ledger: the outcome of the one selling request.
    TVasSender LedgerSender(TVasSaleFlow& flow, const QSqlRecord& line, const QString& reference, double total,
                            TVasLedgerOutcome& outcome, TVasLedgerEntry& entry);
    // The line cannot be sold: the report, then the line's delete (with the ledger's
    // refusal mark when the switch answered, and the row kept as unanswered when it could not
    // be read).
    bool RefuseLine(TVasSaleFlow& flow, const QSqlRecord& line, const QString& message, const QString& routine,
                    TVasLedgerOutcome outcome, const TVasLedgerEntry& entry, bool answeredAsSold);
    // The switch's answer into the line (Text1 to Text4, AuthoriseCode) with the ledger's
    // mark, then the header's Reference the switch reference.
    bool StoreAnswer(TVasSaleFlow& flow, const QSqlRecord& line, const TVasLedgerEntry& entry, const QString& text2,
                     const QString& reference, int transRef);

    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    void buildBottom(QWidget* panel);
    // A button of the screen at the touch size.
    QPushButton* TopupButton(const QString& text, const QString& name);
    // The heading in large bold type.
    QLabel* MakeHeading(const QString& text);
    // Select (btnSelect) and the grid's Top, Up, Down and Bottom buttons in a row, the four
    // moving in m_grid.
    QLayout* MakeGridNavigation();
    // The amount field: "0.00", two decimals at most.
    QLineEdit* MakeAmountField();
    // Complete Sale (btnProceed), Cancel (btnClose) and the number pad.
    void MakeSaleButtons();
    // The heading over the screen's own part beside the pad, and the server light, Cancel and
    // Complete Sale along the bottom; Cancel closes.
    void LayOutTopupScreen(QLabel* heading, QLayout* left);

    TSysAeonMarkedClient& m_client;
    QString m_unit, m_errorPrefix, m_logPrefix, m_currencySymbol;
    std::unique_ptr<TVasSaleFlow> m_flow;
    bool m_closed = false;
    bool m_saleEnabled = true;

private:
    void makeFlow();
    void FormClose();
};

} // namespace till
