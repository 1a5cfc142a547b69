// The library exports every constant as data, under its exact name and value.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One integer symbol: the name looked up with dlsym, and the value the 32-bit object at that
// address must hold.
struct TIntConstant {
  const char* FName;
  std::int32_t FValue;
};

// One text symbol: the exported object is a pointer to a C string, and FText is the string it must
// point to.
struct TTextConstant {
  const char* FName;
  const char* FText;
};

// Action, answer and error codes. Action codes are grouped by their high byte, for example 259 =
// 0x103 for ACTION_PAYMENT and 1025 = 0x401 for the first fuel action. RESP_ and ERR_ names reuse
// 0 and 1 under names of their own.
constexpr TIntConstant IntConstants[] = {
    {"ACTION_BREAK", 1},
    {"ACTION_TEST", 2},
    {"ACTION_STATUS", 3},
    {"ACTION_REVISION", 4},
    {"ACTION_HOST_ECHO_TEST", 5},
    {"ACTION_CASH", 257},
    {"ACTION_DEPOSIT", 258},
    {"ACTION_PAYMENT", 259},
    {"ACTION_REVERSAL", 260},
    {"ACTION_RETURN", 261},
    {"ACTION_PREAUTH", 262},
    {"ACTION_COMPLETE", 263},
    {"ACTION_PARTIAL_REVERSAL", 264},
    {"ACTION_CREDIT_VOUCHER", 265},
    {"ACTION_PAYMENT_WITH_CASH", 272},
    {"ACTION_PAYMENT_P2P", 273},
    {"ACTION_PREAUTH_REVERSAL", 274},
    {"ACTION_BALANCE", 513},
    {"ACTION_CLOSE_DAY", 769},
    {"ACTION_REPORT", 770},
    {"ACTION_COPY_RECEIPT", 771},
    {"ACTION_COPY_CLOSE_DAY", 772},
    {"ACTION_READ_CARD", 773},
    {"ACTION_GET_VERIF_CODE", 774},
    {"ACTION_CARD_VERIFICATION", 775},
    {"ACTION_CHANGE_VERIF_CODE", 776},
    {"ACTION_XREPORT_SUMMARY", 777},
    {"ACTION_TRN_COUNT", 778},
    {"ACTION_TRN_INFO", 779},
    {"ACTION_HOST_COUNT", 780},
    {"ACTION_HOST_INFO", 781},
    {"ACTION_FUEL_PAYMENT", 1025},
    {"ACTION_FUEL_REVERSAL", 1026},
    {"ACTION_FUEL_RETURN", 1027},
    {"ACTION_FUEL_PIN_RETURN", 1028},
    {"ACTION_FUEL_PREAUTH", 1029},
    {"ACTION_FUEL_COMPLETE", 1030},
    {"ACTION_FUEL_VOICE_AUTH", 1031},
    {"ACTION_FUEL_COUPON_PAYMENT", 1032},
    {"ACTION_FUEL_COUPON_VOICE_AUTH", 1033},
    {"ACTION_FUEL_PIN_SET", 1034},
    {"ACTION_PRINT_DATA", 1280},
    {"ACTION_SHOW_QR_CODE", 1281},
    {"ACTION_SIGNATURE", 1282},
    {"ACTION_POS_INFO", 1283},
    {"ACTION_READ_IDCARD", 1284},
    {"RESP_ERROR", 0},
    {"RESP_BREAK", 1},
    {"RESP_TIMEOUT", 2},
    {"RESP_CONFIRM", 3},
    {"RESP_DECLINE", 4},
    {"RESP_MESSAGE", 5},
    {"RESP_INPUT", 6},
    {"RESP_IDENTIFIER", 7},
    {"RESP_KEEPALIVE", 8},
    {"RESP_WRONG_MAC", 9},
    {"ERR_NONE", 0},
    {"ERR_FAILURE", 1},
};

// Field-name symbols and the wire names they must point to. Every wire name here is at most 12
// characters, the width a field name takes in a payload.
constexpr TTextConstant FieldNames[] = {
    {"POS_AMOUNT", "amount"},
    {"POS_CURRENCY", "currency"},
    {"POS_PROFILE", "profile"},
    {"POS_TRANS_ID", "receipt"},
    {"POS_TRANS_CODE", "rrn"},
    {"POS_TRANS_RECEIPT", "trans_rcpt"},
    {"POS_TRANS_APPROVAL", "approval"},
    {"POS_TRANS_STATUS", "status"},
    {"POS_TRANS_ACTION", "action"},
    {"POS_TRANS_MSGCODE", "mtid"},
    {"POS_DATE_TIME", "date_time"},
    {"POS_CARD_PAN", "card_pan"},
    {"POS_CARD_EXPIRY", "card_exp"},
    {"POS_CARD_HOLDER", "card_holder"},
    {"POS_CARD_TRACK1", "track1"},
    {"POS_CARD_TRACK2", "track2"},
    {"POS_CARD_TRACK3", "track3"},
    {"POS_MSG_TITLE", "msg_title"},
    {"POS_MSG_BODY", "msg_body"},
    {"POS_MSG_BREAK", "msg_break"},
    {"POS_PRINT", "print"},
    {"POS_STATUS", "status_code"},
    {"POS_REVISION_SIGN", "revision"},
    {"POS_REPORT", "report"},
    {"POS_ORIG_AMOUNT", "orig_amount"},
    {"POS_CARD_PAYMENT", "card_payment"},
    {"POS_CARD_VERIF_CODE", "verif_code"},
    {"POS_CARD_NEW_VERIF_CODE", "verif_ncode"},
    {"POS_ENCRYPTION_SIGN", "encrypt_sign"},
    {"POS_PRINT_DATA", "print_data"},
    {"POS_CARD_ID_NUMBER", "card_id_nmb"},
    {"POS_CARD_CVV2", "card_cvv2"},
    {"POS_PRINT_RECEIPT", "prn_receipt"},
    {"POS_BEFORE_PRINT", "before_prn"},
    {"POS_CARD_LOYALTY_CODE", "loyal_code"},
    {"POS_CARD_PAN_SHA256", "pan_sha256"},
    {"POS_TIPS", "tips"},
    {"POS_MERCHANT_ID", "merchant_id"},
    {"POS_TERMINAL_ID", "terminal_id"},
    {"POS_DATA", "data"},
    {"POS_TIMEOUT", "timeout"},
    {"POS_OPTION", "option"},
    {"POS_SOFT_VER", "soft_ver"},
    {"POS_BANK_ACQUIRER", "bank_acquir"},
    {"POS_CARD_PAYMENT_SYS", "payment_sys"},
    {"POS_TRANS_ACTION_NAME", "action_name"},
    {"POS_CLIENT_CHECK_TYPE", "client_check"},
    {"POS_CARD_EMV_AID", "emv_aid"},
    {"POS_CARD_CTLS_INFO", "ctls_info"},
    {"POS_DOCUMENT", "document"},
    {"POS_FONT_SIZE", "fnt_size"},
    {"POS_SIGNATURE", "signature"},
    {"POS_MAC_KEY", "mac_key"},
    {"POS_CASHBACK_AMOUNT", "cshbk_amount"},
    {"POS_CARD_TYPE", "card_type"},
    {"POS_LICENSE", "license"},
    {"POS_SERIAL_NUMBER", "pos_serial"},
    {"POS_TRANS_RECORD", "trans_rec"},
    {"POS_GOODS_ID", "goods_id"},
    {"POS_GOODS_NAME", "goods_name"},
    {"POS_GOODS_QUANTITY", "goods_quant"},
    {"POS_GOODS_PRICE", "goods_price"},
    {"POS_GOODS_AMOUNT", "goods_amount"},
    {"POS_ADD_GOODS", "add_goods"},
    {"POS_GOODS_RESP_CODE", "goods_rcode"},
    {"POS_GOODS_RESP_DATA", "goods_rdata"},
    {"POS_GOODS_DISCOUNT", "goods_discnt"},
    {"POS_DEBIT_NUMBER", "debit_nmb"},
    {"POS_DEBIT_AMOUNT", "debit_amount"},
    {"POS_CREDIT_NUMBER", "cred_nmb"},
    {"POS_CREDIT_AMOUNT", "cred_amount"},
    {"POS_CANCELLED_NUMBER", "cancl_nmb"},
    {"POS_CANCELLED_AMOUNT", "cancl_amount"},
    {"POS_HOST_CODE", "host_code"},
    {"POS_HOST_NAME", "host_name"},
    {"POS_HOST_STATE", "host_state"},
    {"POS_HOST_RECORD", "host_rec"},
    {"POS_IDCARD_DOCNUM", "ic_docnum"},
    {"POS_IDCARD_ISSAUTH", "ic_issauth"},
    {"POS_IDCARD_ISSDATE", "ic_issdate"},
    {"POS_IDCARD_EXPDATE", "ic_expdate"},
    {"POS_IDCARD_REGNUM", "ic_regnum"},
    {"POS_IDCARD_REGPLACE", "ic_regplace"},
    {"POS_IDCARD_FULLNAME", "ic_fullname"},
    {"POS_IDCARD_FULLNAMEU", "ic_fullnameu"},
    {"POS_IDCARD_PATRU", "ic_patru"},
    {"POS_IDCARD_BIRTHDATE", "ic_birthdate"},
    {"POS_IDCARD_BIRTHPLACE", "ic_birthplc"},
    {"POS_IDCARD_MARSTAT", "ic_mar_stat"},
    {"POS_IDCARD_INN", "ic_inn"},
    {"POS_IDCARD_NAME", "ic_name"},
    {"POS_IDCARD_SURNAME", "ic_surname"},
    {"POS_IDCARD_NAMELAT", "ic_namel"},
    {"POS_IDCARD_SURNAMELAT", "ic_surnamel"},
    {"POS_IDCARD_FOTO", "ic_imgfoto"},
    {"POS_IDCARD_SIGN", "ic_imgsign"},
};

// Fixture that loads the shared library anew for each test and unloads it in TearDown.
class PaylinkExports : public testing::Test {
 protected:
  // FLibrary is set by its member initializer before SetUp runs, so a failed dlopen stops the test
  // here with the loader's message.
  void SetUp() override { ASSERT_NE(FLibrary, nullptr) << dlerror(); }
  void TearDown() override {
    if (FLibrary != nullptr) dlclose(FLibrary);
  }
  // Gives null when the library exports no such name. Otherwise it gives the address of the
  // exported object, not its value.
  const void* Symbol(const char* AName) { return dlsym(FLibrary, AName); }

  // RTLD_NOW resolves every symbol at load time, so an unresolved reference fails here rather than
  // mid-test. RTLD_LOCAL keeps the library's symbols from resolving libraries loaded later.
  void* FLibrary = dlopen(PAYLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
};

TEST_F(PaylinkExports, IntegerConstants) {
  for (const TIntConstant& Constant : IntConstants) {
    // The symbol's address is read as an int32, so each constant must exist as a data object, not
    // only in a header.
    const auto* Value = static_cast<const std::int32_t*>(Symbol(Constant.FName));
    // ASSERT ends the loop before a null address could be dereferenced on the next line.
    ASSERT_NE(Value, nullptr) << Constant.FName;
    EXPECT_EQ(*Value, Constant.FValue) << Constant.FName;
  }
}

TEST_F(PaylinkExports, FieldNamesAndNone) {
  // Pins this table's own length, so an entry dropped from the list above is noticed.
  EXPECT_EQ(std::size(FieldNames), 96u);
  for (const TTextConstant& Constant : FieldNames) {
    // Each field symbol is a const char* variable: its address is a pointer to that pointer,
    // dereferenced once to reach the text.
    const auto* Value = static_cast<const char* const*>(Symbol(Constant.FName));
    ASSERT_NE(Value, nullptr) << Constant.FName;
    EXPECT_STREQ(*Value, Constant.FText) << Constant.FName;
  }
  const auto* None = static_cast<const char* const*>(Symbol("POS_NONE"));
  ASSERT_NE(None, nullptr);
  // POS_NONE must be exported, but it holds a null pointer instead of a name.
  EXPECT_EQ(*None, nullptr);
}

TEST_F(PaylinkExports, OnlyTheInterfaceIsExported) {
  // Two internal C++ symbols, given by their mangled names, must not be reachable through dlsym.
  for (const char* Internal : {"_ZN7paylink12Crc16BuypassESt4spanIKhLm18446744073709551615EE", "_ZN8platform11TSerialPortC1ESt17basic_string_viewIcSt11char_traitsIcEE"})
    EXPECT_EQ(Symbol(Internal), nullptr) << Internal;
  // Each C interface function must be found under its plain, unmangled name.
  for (const char* Function : {"pos_open", "pos_open_with_timeout", "pos_close", "pos_send", "pos_receive", "pos_set",
                               "pos_get", "pos_get_first", "pos_get_next", "pos_error", "pos_get_length", "pos_get_max_length"})
    EXPECT_NE(Symbol(Function), nullptr) << Function;
}

}  // namespace
