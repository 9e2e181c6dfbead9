#pragma once

#include <QString>
#include <array>

// The feature buttons of the main window: the sheet they sit on, their caption, the page they
// open and the right that enables them (-1: always enabled).
struct Feature {
    const char* button;
    const char* caption;
    const char* page;
    int right;
    int sheet; // 0: "面板1", 1: "面板2"
};

inline constexpr std::array<Feature, 29> Features = {{
    {"fbtnSale", "消费开单", "a19", 16, 0},
    {"fbtnChongzhi", "会员卡充值", "a1", 0, 0},
    {"fbtnCardQuery", "卡查询", "a14", 13, 0},
    {"fbtnReptPrint", "重打小票", "a2", 4, 0},
    {"fbtnCancelRecharge", "撤销充值", "a4", 5, 0},
    {"fbtnCancelUnRecharge", "撤销扣费", "a5", 2, 0},
    {"fbtnChangCard", "补换卡", "a6", 6, 0},
    {"fbtnRegister", "开卡登记", "a3", 1, 0},
    {"fbtnCardInfo", "会员资料档案", "a8", 7, 0},
    {"fbtnItem", "消费项目档案", "a17", 17, 0},
    {"fbtnEmployee", "服务员/技师资料", "a18", 18, 0},
    {"fbtnRechargeQuery", "充值记录查询", "a9", 9, 0},
    {"fbtnUnRechargeQuery", "扣费记录查询", "a9", 10, 0},
    {"fbtnCardFlow", "卡流水帐记录", "a11", 11, 0},
    {"fbtnUserManage", "操作员管理", "a15", 14, 0},
    {"fbtnModifyPw", "修改操作员密码", "a16", -1, 0},
    {"fbtnTiCheng", "员工销售额提成", "a20", 19, 1},
    {"fbtnMemberSale", "会员销售记录", "a21", 20, 1},
    {"fbtnMemberJifen", "会员积分记录", "a22", 21, 1},
    {"fbtnJifenChuLi", "会员积分手工增减", "a23", 22, 1},
    {"fbtnJinLevel", "金银卡等级", "a26", 3, 1},
    {"fbtnSetJifen", "每积分设置", "a27", 23, 1},
    {"fbtnShoInfo", "分店信息(部门)", "a12", 12, 1},
    {"fbtnDataMaintenance", "数据维护", "a13", 8, 1},
    {"fbtnGuashi", "挂失、退卡", "a24", 24, 1},
    {"fbtnMemberPass", "会员重置密码", "a25", 25, 1},
    {"fbtnZs", "积分赠送礼品", "a28", 26, 1},
    {"fbtnqfSms", "短信群发", "a29", 27, 1},
    {"fbtnsjSms", "手机短信", "a30", 28, 1},
}};

// The guide buttons of the home page and the feature button each one runs.
struct GuideButton {
    const char* button;
    const char* caption;
    const char* feature;
};

inline constexpr std::array<GuideButton, 5> GuideButtons = {{
    {"suiButton1", "开卡登记", "fbtnRegister"},
    {"suiButton2", "消费项目档案", "fbtnItem"},
    {"suiButton5", "服务员/技师资料", "fbtnEmployee"},
    {"suiButton3", "会员卡充值", "fbtnChongzhi"},
    {"suiButton4", "消费开单", "fbtnSale"},
}};

// The right of the options button in the header.
inline constexpr int OptionsRight = 15;

const Feature* FindFeature(const QString& button);
