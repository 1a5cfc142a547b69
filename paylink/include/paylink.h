#ifndef PAYLINK_H
#define PAYLINK_H
/* paylink: drives a Kalmex payment terminal over a serial line or TCP.
 *
 * Calling order: pos_open -> pos_set (zero or more) -> pos_send -> pos_receive until a final
 * answer code -> pos_get (zero or more) -> pos_close. Texts are zero-terminated byte strings in
 * the system's ANSI code page (Windows-1251). A handle must not be used by two threads at once;
 * separate handles are independent. No function raises: failures give false, 0 or RESP_ERROR. */

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(PAYLINK_BUILDING)
#    define PAYLINK_API __declspec(dllexport)
#  else
#    define PAYLINK_API __declspec(dllimport)
#  endif
#  define PAYLINK_CALL __cdecl
#else
#  define PAYLINK_API __attribute__((visibility("default")))
#  define PAYLINK_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One open link to a terminal. */
typedef struct pos_handle_s *pos_handle_t;

/* Link address: "host:port" (exactly one colon) opens TCP, any other text names a serial port
 * ("COM3"). Opens the link and performs the handshake, retrying until timeout_s seconds have
 * passed. log_path names a log file to append to, or is null or empty for no log. *handle is
 * set only on success. */
PAYLINK_API bool PAYLINK_CALL pos_open_with_timeout(pos_handle_t *handle, const char *address, int32_t timeout_s,
                                                    const char *log_path);
/* pos_open_with_timeout with 15 s. */
PAYLINK_API bool PAYLINK_CALL pos_open(pos_handle_t *handle, const char *address, const char *log_path);
/* Closes the link, frees the handle and sets *handle to null; a null handle is accepted. */
PAYLINK_API bool PAYLINK_CALL pos_close(pos_handle_t *handle);
/* Sends the action with the stored fields and empties them; true when the terminal acknowledged. */
PAYLINK_API bool PAYLINK_CALL pos_send(pos_handle_t handle, int32_t action);
/* Waits up to timeout_ms for the answer; its fields replace the stored ones. Returns an answer
 * code, RESP_TIMEOUT when nothing arrived, RESP_ERROR on a link error or a null handle. */
PAYLINK_API int32_t PAYLINK_CALL pos_receive(pos_handle_t handle, int32_t timeout_ms);
/* Stores a field (replacing one of the same name). "mac_key" with 32 hexadecimal digits switches
 * the message authentication code on; any other value switches it off and gives false. A name
 * longer than 12 characters or a value longer than 65535 bytes cannot be sent: it is refused
 * with false and ERR_FAILURE (pos_error), and the stored fields stay as they were. */
PAYLINK_API bool PAYLINK_CALL pos_set(pos_handle_t handle, const char *name, const char *value);
/* Copies the field's value with a terminating zero when it is shorter than size. */
PAYLINK_API bool PAYLINK_CALL pos_get(pos_handle_t handle, const char *name, char *buffer, int32_t size);
/* The first / next stored field, when both buffers are large enough. */
PAYLINK_API bool PAYLINK_CALL pos_get_first(pos_handle_t handle, char *name, int32_t name_size, char *value,
                                            int32_t value_size);
PAYLINK_API bool PAYLINK_CALL pos_get_next(pos_handle_t handle, char *name, int32_t name_size, char *value,
                                           int32_t value_size);
/* ERR_NONE or ERR_FAILURE for the last link operation, or ERR_FAILURE after pos_set refused a
 * field too long to send (until the next send or receive); ERR_FAILURE for a null handle. */
PAYLINK_API int32_t PAYLINK_CALL pos_error(pos_handle_t handle);
/* Length in bytes of the field's value, 0 when absent. */
PAYLINK_API int32_t PAYLINK_CALL pos_get_length(pos_handle_t handle, const char *name);
/* Greatest value length held since the last send. */
PAYLINK_API int32_t PAYLINK_CALL pos_get_max_length(pos_handle_t handle);

/* Actions (pos_send). */
PAYLINK_API extern const int32_t ACTION_BREAK;
PAYLINK_API extern const int32_t ACTION_TEST;
PAYLINK_API extern const int32_t ACTION_STATUS;
PAYLINK_API extern const int32_t ACTION_REVISION;
PAYLINK_API extern const int32_t ACTION_HOST_ECHO_TEST;
PAYLINK_API extern const int32_t ACTION_CASH;
PAYLINK_API extern const int32_t ACTION_DEPOSIT;
PAYLINK_API extern const int32_t ACTION_PAYMENT;
PAYLINK_API extern const int32_t ACTION_REVERSAL;
PAYLINK_API extern const int32_t ACTION_RETURN;
PAYLINK_API extern const int32_t ACTION_PREAUTH;
PAYLINK_API extern const int32_t ACTION_COMPLETE;
PAYLINK_API extern const int32_t ACTION_PARTIAL_REVERSAL;
PAYLINK_API extern const int32_t ACTION_CREDIT_VOUCHER;
PAYLINK_API extern const int32_t ACTION_PAYMENT_WITH_CASH;
PAYLINK_API extern const int32_t ACTION_PAYMENT_P2P;
PAYLINK_API extern const int32_t ACTION_PREAUTH_REVERSAL;
PAYLINK_API extern const int32_t ACTION_BALANCE;
PAYLINK_API extern const int32_t ACTION_CLOSE_DAY;
PAYLINK_API extern const int32_t ACTION_REPORT;
PAYLINK_API extern const int32_t ACTION_COPY_RECEIPT;
PAYLINK_API extern const int32_t ACTION_COPY_CLOSE_DAY;
PAYLINK_API extern const int32_t ACTION_READ_CARD;
PAYLINK_API extern const int32_t ACTION_GET_VERIF_CODE;
PAYLINK_API extern const int32_t ACTION_CARD_VERIFICATION;
PAYLINK_API extern const int32_t ACTION_CHANGE_VERIF_CODE;
PAYLINK_API extern const int32_t ACTION_XREPORT_SUMMARY;
PAYLINK_API extern const int32_t ACTION_TRN_COUNT;
PAYLINK_API extern const int32_t ACTION_TRN_INFO;
PAYLINK_API extern const int32_t ACTION_HOST_COUNT;
PAYLINK_API extern const int32_t ACTION_HOST_INFO;
PAYLINK_API extern const int32_t ACTION_FUEL_PAYMENT;
PAYLINK_API extern const int32_t ACTION_FUEL_REVERSAL;
PAYLINK_API extern const int32_t ACTION_FUEL_RETURN;
PAYLINK_API extern const int32_t ACTION_FUEL_PIN_RETURN;
PAYLINK_API extern const int32_t ACTION_FUEL_PREAUTH;
PAYLINK_API extern const int32_t ACTION_FUEL_COMPLETE;
PAYLINK_API extern const int32_t ACTION_FUEL_VOICE_AUTH;
PAYLINK_API extern const int32_t ACTION_FUEL_COUPON_PAYMENT;
PAYLINK_API extern const int32_t ACTION_FUEL_COUPON_VOICE_AUTH;
PAYLINK_API extern const int32_t ACTION_FUEL_PIN_SET;
PAYLINK_API extern const int32_t ACTION_PRINT_DATA;
PAYLINK_API extern const int32_t ACTION_SHOW_QR_CODE;
PAYLINK_API extern const int32_t ACTION_SIGNATURE;
PAYLINK_API extern const int32_t ACTION_POS_INFO;
PAYLINK_API extern const int32_t ACTION_READ_IDCARD;

/* Answer codes (pos_receive). */
PAYLINK_API extern const int32_t RESP_ERROR;
PAYLINK_API extern const int32_t RESP_BREAK;
PAYLINK_API extern const int32_t RESP_TIMEOUT;
PAYLINK_API extern const int32_t RESP_CONFIRM;
PAYLINK_API extern const int32_t RESP_DECLINE;
PAYLINK_API extern const int32_t RESP_MESSAGE;
PAYLINK_API extern const int32_t RESP_INPUT;
PAYLINK_API extern const int32_t RESP_IDENTIFIER;
PAYLINK_API extern const int32_t RESP_KEEPALIVE;
PAYLINK_API extern const int32_t RESP_WRONG_MAC;

/* Error codes (pos_error). */
PAYLINK_API extern const int32_t ERR_NONE;
PAYLINK_API extern const int32_t ERR_FAILURE;

/* Field names; POS_NONE is a null pointer. */
PAYLINK_API extern const char *const POS_NONE;
PAYLINK_API extern const char *const POS_AMOUNT;
PAYLINK_API extern const char *const POS_CURRENCY;
PAYLINK_API extern const char *const POS_PROFILE;
PAYLINK_API extern const char *const POS_TRANS_ID;
PAYLINK_API extern const char *const POS_TRANS_CODE;
PAYLINK_API extern const char *const POS_TRANS_RECEIPT;
PAYLINK_API extern const char *const POS_TRANS_APPROVAL;
PAYLINK_API extern const char *const POS_TRANS_STATUS;
PAYLINK_API extern const char *const POS_TRANS_ACTION;
PAYLINK_API extern const char *const POS_TRANS_MSGCODE;
PAYLINK_API extern const char *const POS_DATE_TIME;
PAYLINK_API extern const char *const POS_CARD_PAN;
PAYLINK_API extern const char *const POS_CARD_EXPIRY;
PAYLINK_API extern const char *const POS_CARD_HOLDER;
PAYLINK_API extern const char *const POS_CARD_TRACK1;
PAYLINK_API extern const char *const POS_CARD_TRACK2;
PAYLINK_API extern const char *const POS_CARD_TRACK3;
PAYLINK_API extern const char *const POS_MSG_TITLE;
PAYLINK_API extern const char *const POS_MSG_BODY;
PAYLINK_API extern const char *const POS_MSG_BREAK;
PAYLINK_API extern const char *const POS_PRINT;
PAYLINK_API extern const char *const POS_STATUS;
PAYLINK_API extern const char *const POS_REVISION_SIGN;
PAYLINK_API extern const char *const POS_REPORT;
PAYLINK_API extern const char *const POS_ORIG_AMOUNT;
PAYLINK_API extern const char *const POS_CARD_PAYMENT;
PAYLINK_API extern const char *const POS_CARD_VERIF_CODE;
PAYLINK_API extern const char *const POS_CARD_NEW_VERIF_CODE;
PAYLINK_API extern const char *const POS_ENCRYPTION_SIGN;
PAYLINK_API extern const char *const POS_PRINT_DATA;
PAYLINK_API extern const char *const POS_CARD_ID_NUMBER;
PAYLINK_API extern const char *const POS_CARD_CVV2;
PAYLINK_API extern const char *const POS_PRINT_RECEIPT;
PAYLINK_API extern const char *const POS_BEFORE_PRINT;
PAYLINK_API extern const char *const POS_CARD_LOYALTY_CODE;
PAYLINK_API extern const char *const POS_CARD_PAN_SHA256;
PAYLINK_API extern const char *const POS_TIPS;
PAYLINK_API extern const char *const POS_MERCHANT_ID;
PAYLINK_API extern const char *const POS_TERMINAL_ID;
PAYLINK_API extern const char *const POS_DATA;
PAYLINK_API extern const char *const POS_TIMEOUT;
PAYLINK_API extern const char *const POS_OPTION;
PAYLINK_API extern const char *const POS_SOFT_VER;
PAYLINK_API extern const char *const POS_BANK_ACQUIRER;
PAYLINK_API extern const char *const POS_CARD_PAYMENT_SYS;
PAYLINK_API extern const char *const POS_TRANS_ACTION_NAME;
PAYLINK_API extern const char *const POS_CLIENT_CHECK_TYPE;
PAYLINK_API extern const char *const POS_CARD_EMV_AID;
PAYLINK_API extern const char *const POS_CARD_CTLS_INFO;
PAYLINK_API extern const char *const POS_DOCUMENT;
PAYLINK_API extern const char *const POS_FONT_SIZE;
PAYLINK_API extern const char *const POS_SIGNATURE;
PAYLINK_API extern const char *const POS_MAC_KEY;
PAYLINK_API extern const char *const POS_CASHBACK_AMOUNT;
PAYLINK_API extern const char *const POS_CARD_TYPE;
PAYLINK_API extern const char *const POS_LICENSE;
PAYLINK_API extern const char *const POS_SERIAL_NUMBER;
PAYLINK_API extern const char *const POS_TRANS_RECORD;
PAYLINK_API extern const char *const POS_GOODS_ID;
PAYLINK_API extern const char *const POS_GOODS_NAME;
PAYLINK_API extern const char *const POS_GOODS_QUANTITY;
PAYLINK_API extern const char *const POS_GOODS_PRICE;
PAYLINK_API extern const char *const POS_GOODS_AMOUNT;
PAYLINK_API extern const char *const POS_ADD_GOODS;
PAYLINK_API extern const char *const POS_GOODS_RESP_CODE;
PAYLINK_API extern const char *const POS_GOODS_RESP_DATA;
PAYLINK_API extern const char *const POS_GOODS_DISCOUNT;
PAYLINK_API extern const char *const POS_DEBIT_NUMBER;
PAYLINK_API extern const char *const POS_DEBIT_AMOUNT;
PAYLINK_API extern const char *const POS_CREDIT_NUMBER;
PAYLINK_API extern const char *const POS_CREDIT_AMOUNT;
PAYLINK_API extern const char *const POS_CANCELLED_NUMBER;
PAYLINK_API extern const char *const POS_CANCELLED_AMOUNT;
PAYLINK_API extern const char *const POS_HOST_CODE;
PAYLINK_API extern const char *const POS_HOST_NAME;
PAYLINK_API extern const char *const POS_HOST_STATE;
PAYLINK_API extern const char *const POS_HOST_RECORD;
PAYLINK_API extern const char *const POS_IDCARD_DOCNUM;
PAYLINK_API extern const char *const POS_IDCARD_ISSAUTH;
PAYLINK_API extern const char *const POS_IDCARD_ISSDATE;
PAYLINK_API extern const char *const POS_IDCARD_EXPDATE;
PAYLINK_API extern const char *const POS_IDCARD_REGNUM;
PAYLINK_API extern const char *const POS_IDCARD_REGPLACE;
PAYLINK_API extern const char *const POS_IDCARD_FULLNAME;
PAYLINK_API extern const char *const POS_IDCARD_FULLNAMEU;
PAYLINK_API extern const char *const POS_IDCARD_PATRU;
PAYLINK_API extern const char *const POS_IDCARD_BIRTHDATE;
PAYLINK_API extern const char *const POS_IDCARD_BIRTHPLACE;
PAYLINK_API extern const char *const POS_IDCARD_MARSTAT;
PAYLINK_API extern const char *const POS_IDCARD_INN;
PAYLINK_API extern const char *const POS_IDCARD_NAME;
PAYLINK_API extern const char *const POS_IDCARD_SURNAME;
PAYLINK_API extern const char *const POS_IDCARD_NAMELAT;
PAYLINK_API extern const char *const POS_IDCARD_SURNAMELAT;
PAYLINK_API extern const char *const POS_IDCARD_FOTO;
PAYLINK_API extern const char *const POS_IDCARD_SIGN;

#ifdef __cplusplus
}
#endif

#endif /* PAYLINK_H */
