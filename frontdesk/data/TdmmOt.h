#pragma once

#include "StoreQuery.h"

#include <QObject>

class Tdmm;

// The flags that all workstations share (OptionTable), read through the data module's connection.
// Row 1: consumption without a top-up is allowed (a balance may go below zero).
// Row 2: a GSM modem is attached on the server (the SMS agent inserts it).
class TdmmOt : public QObject {
    Q_OBJECT

public:
    explicit TdmmOt(Tdmm* dmm, QObject* parent = nullptr);

    StoreQuery* aqyOption1; // OptionTable row olnyId = 1 (the options dialog's check box)
    StoreQuery* aqyOption2; // OptionTable row olnyId = 2
    StoreQuery* aqyQyOpt;   // scratch query of ReadOptionFlag

    // True when OptionTable has a row olnyId = n and the first such row's boolValue is true;
    // false when there is none. Throws StoreError on a database error.
    bool ReadOptionFlag(int n);

    // Sets boolValue of row n, adding the row when it is missing (the options dialog's save).
    void WriteOptionFlag(int n, bool value);

private:
    Tdmm* m_dmm;
};
