-- The embedded store on SQLite. The same tables, columns, widths and indexes as on PostgreSQL.
-- Dates and times are text "yyyy-MM-dd HH:mm:ss" (dates alone "yyyy-MM-dd"), so that they
-- compare and sort as text; money, points and quantities are numeric(18,2), which SQLite keeps as
-- binary numbers: the program rounds them to hundredths when it reads them. Row identities are the
-- rowid (INTEGER PRIMARY KEY). One statement per ";" at the end of a line.

CREATE TABLE CardInfo (
    CardNo varchar(100) NOT NULL PRIMARY KEY,
    Pname varchar(50),
    Psex varchar(10),
    Tel varchar(50),
    Paddr varchar(200),
    Birthday text,
    ShenfenZheng varchar(50),
    RegisterDate text,
    PublishDate text,
    CardState varchar(20),
    LevelId integer,
    IsInvaildDate smallint,
    InvaildDate text,
    Pwd varchar(128),
    Pwd2 varchar(128),
    IsPwd smallint,
    Remark text,
    ShopNo integer,
    RegShopName varchar(100),
    Restore1 varchar(10),
    ModifyState varchar(1),
    GuidStr varchar(100)
);
-- The member check finds a card by its number or by the phone number.
CREATE INDEX ix_cardinfo_tel ON CardInfo (Tel);

CREATE TABLE RechargeRecords (
    Auid INTEGER PRIMARY KEY,
    CardNo varchar(100),
    Rvalue numeric(18,2),
    RType integer,
    Rdate text,
    Rsn varchar(50),
    ShopNo integer,
    UserNo integer,
    GUIDSTR varchar(100),
    ModifyState varchar(1),
    Remark varchar(100),
    vkr varchar(200),
    BrovoGUID varchar(100),
    ctmemo text
);
-- A card's balance reads only its own rows, from the index alone.
CREATE INDEX ix_rechargerecords_card ON RechargeRecords (CardNo, RType, Rvalue);
CREATE INDEX ix_rechargerecords_rsn ON RechargeRecords (Rsn);
-- The records pages and the day's totals read one kind of row over a range of dates. The date
-- leads: led by the kind, the index would tempt SQLite (which keeps no statistics here) to read
-- every row of a kind in date order for a card's or a bill's rows, to save a sort.
CREATE INDEX ix_rechargerecords_type_date ON RechargeRecords (Rdate, RType);
-- A bill number is never given twice; the year-end rows all carry "None".
CREATE UNIQUE INDEX ux_rechargerecords_bill ON RechargeRecords (Rsn) WHERE Rsn <> 'None';
-- A written row is confirmed, and a deduction's ticket lines found, by its GUIDSTR.
CREATE INDEX ix_rechargerecords_guid ON RechargeRecords (GUIDSTR);

CREATE TABLE UnRecharge (
    CardNo varchar(100),
    Uvalue numeric(18,2),
    UType integer,
    Udate text,
    Usn varchar(50),
    UnSn varchar(50),
    ShopNo integer,
    UserNo integer,
    GUIDSTR varchar(100),
    ModifyState varchar(1),
    vkr varchar(200),
    Remark varchar(100)
);
CREATE INDEX ix_unrecharge_card ON UnRecharge (CardNo, UType, Uvalue);
CREATE INDEX ix_unrecharge_unsn ON UnRecharge (UnSn);
-- A bill is cancelled at most once, whichever workstation gets there first.
CREATE UNIQUE INDEX ux_unrecharge_cancelled ON UnRecharge (UnSn, UType);
CREATE INDEX ix_unrecharge_type_date ON UnRecharge (Udate, UType);
CREATE UNIQUE INDEX ux_unrecharge_bill ON UnRecharge (Usn);
CREATE INDEX ix_unrecharge_guid ON UnRecharge (GUIDSTR);

CREATE TABLE Jifentable (
    jfDate text,
    CardNo varchar(100),
    jiFenShu numeric(18,2),
    JifenType integer,
    JifenNoStr varchar(50),
    Beizhu varchar(200),
    ShopNo integer,
    JifenRate varchar(50),
    Remark varchar(200)
);
CREATE INDEX ix_jifentable_card ON Jifentable (CardNo, JifenType, jiFenShu);
CREATE INDEX ix_jifentable_bill ON Jifentable (JifenNoStr);

CREATE TABLE SaleTable (
    Auid INTEGER PRIMARY KEY,
    Mid varchar(50),
    Barcode varchar(50),
    Goodsname varchar(50),
    Qty numeric(18,2),
    Danwei varchar(10),
    OldPrice numeric(18,2),
    Price numeric(18,2),
    Employee varchar(50),
    Ticheng numeric(18,2),
    IsPrinted smallint
);
CREATE INDEX ix_saletable_mid ON SaleTable (Mid);

CREATE TABLE LipinTable (
    auid INTEGER PRIMARY KEY,
    mid varchar(50),
    barcode varchar(50),
    GoodsName varchar(50),
    Qty numeric(18,2),
    danwei varchar(10),
    Price numeric(18,2)
);
CREATE INDEX ix_lipintable_mid ON LipinTable (mid);

CREATE TABLE Base_table (
    id INTEGER PRIMARY KEY,
    barcode varchar(50),
    goodsname varchar(50),
    Guige varchar(50),
    unit varchar(10),
    price numeric(18,2),
    Mprice numeric(18,2),
    UserMprice smallint,
    ProKindId varchar(50),
    pinyin varchar(50),
    inputdate text DEFAULT (datetime('now', 'localtime'))
);
CREATE UNIQUE INDEX ix_base_table_barcode ON Base_table (barcode);

CREATE TABLE Prokind (
    selfid varchar(50),
    parentid varchar(50),
    Nameinfo varchar(50)
);
CREATE UNIQUE INDEX ix_prokind_selfid ON Prokind (selfid);

CREATE TABLE Employee (
    Auid INTEGER PRIMARY KEY,
    mpNo varchar(20),
    mpName varchar(50),
    sex varchar(10),
    age varchar(10),
    tel varchar(50),
    shenfenzheng varchar(50),
    addr varchar(200),
    mpLevel varchar(50),
    mpState varchar(10),
    WorkDate text,
    mpMemo text
);

CREATE TABLE ShopInfo (
    ShopNo integer NOT NULL PRIMARY KEY,
    ShopName varchar(100),
    OwnerName varchar(50),
    ShopAddr varchar(200),
    Remark text,
    GUIDSTR varchar(100),
    ModifyState varchar(1)
);

CREATE TABLE UserInfo (
    Auid INTEGER PRIMARY KEY,
    UserNo integer NOT NULL UNIQUE,
    UserName varchar(20),
    Password1 varchar(128),
    Password2 varchar(128),
    PowerStr varchar(100),
    GUIDSTR varchar(100),
    ModifyState varchar(1)
);

CREATE TABLE ctLevel (
    Auid INTEGER PRIMARY KEY,
    LevelName varchar(50),
    ZkRate numeric(18,2),
    NeedToLevel numeric(18,2),
    ctMemo text
);

CREATE TABLE JifenRate (
    JifenRate numeric(18,2)
);

CREATE TABLE BlackList (
    CardNo varchar(100),
    ModifyState varchar(1)
);
CREATE INDEX ix_blacklist_card ON BlackList (CardNo);

CREATE TABLE Applog (
    Auid INTEGER PRIMARY KEY,
    logDate text,
    UserNo integer,
    Remark text
);
-- The log viewer lists a span of days.
CREATE INDEX ix_applog_date ON Applog (logDate);

CREATE TABLE OptionTable (
    olnyId integer NOT NULL PRIMARY KEY,
    boolValue smallint
);

CREATE TABLE SmsTable (
    Auid INTEGER PRIMARY KEY,
    SmsText text,
    SmsTel varchar(50),
    State varchar(20),
    SmsDate varchar(50),
    UserNo varchar(20),
    ShopNo varchar(20),
    -- The agent that is sending the row and since when (by the store's clock); empty while no
    -- agent holds it. Agents on several computers claim a row before they send it.
    ClaimedBy varchar(100),
    ClaimedAt text
);

-- The last serial reserved for each kind of bill number ("CZ", "KF", "ZC", "ZK"), over all shops.
-- Emptying the journals leaves it as it is, so a number is never given twice.
CREATE TABLE BillSerial (
    Kind varchar(2) NOT NULL PRIMARY KEY,
    LastSerial integer NOT NULL
);
