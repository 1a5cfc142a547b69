/* Pays an amount on a terminal and prints the answer's fields.
 *   paylink_pay_demo ADDRESS AMOUNT [LOG_FILE]
 * ADDRESS is "host:port" or a serial port name; AMOUNT is in the terminal's unit (kopiykas).
 * Exit status 0 when the terminal confirmed the payment. */

#include <paylink.h>
#include <stdio.h>

enum { ANSWER_TIMEOUT_MS = 60000, TEXT_SIZE = 1024 };

static int IsFinal(int32_t code) {
  return code != RESP_MESSAGE && code != RESP_KEEPALIVE && code != RESP_INPUT && code != RESP_IDENTIFIER;
}

int main(int argc, char **argv) {
  pos_handle_t handle = NULL;
  int32_t code = RESP_ERROR;
  char name[64];
  char value[TEXT_SIZE];
  char receipt[TEXT_SIZE] = "";

  if (argc < 3) {
    fprintf(stderr, "usage: %s ADDRESS AMOUNT [LOG_FILE]\n", argv[0]);
    return 2;
  }
  if (!pos_open_with_timeout(&handle, argv[1], 5, argc > 3 ? argv[3] : NULL)) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  if (!pos_set(handle, POS_AMOUNT, argv[2]) || !pos_set(handle, POS_CURRENCY, "980") ||
      !pos_send(handle, ACTION_PAYMENT)) {
    fprintf(stderr, "the terminal did not take the command\n");
    pos_close(&handle);
    return 1;
  }
  do {
    code = pos_receive(handle, ANSWER_TIMEOUT_MS);
    if (code == RESP_MESSAGE && pos_get(handle, POS_MSG_BODY, value, sizeof value)) printf("message: %s\n", value);
  } while (!IsFinal(code));

  printf("answer: %d\n", (int)code);
  if (pos_get_first(handle, name, sizeof name, value, sizeof value)) {
    do {
      printf("%s=%s\n", name, value);
    } while (pos_get_next(handle, name, sizeof name, value, sizeof value));
  }
  if (pos_get(handle, POS_TRANS_ID, receipt, sizeof receipt)) printf("receipt: %s\n", receipt);
  pos_close(&handle);
  return code == RESP_CONFIRM && handle == NULL ? 0 : 1;
}
