/*
 * Performs one HTTP call per HttpPerform on a libcurl easy handle, borrowed from a
 * THttpConnectionPool through THttpCallHandle or made for that call alone. Headers, address and
 * stop signal are checked before any handle is taken; then options are set, the transfer runs and
 * the status, body and content type come back, while failures and stops raise. The pool keeps idle
 * handles in a mutex-guarded stack and resets each one as it returns.
 */
#include "common/HttpClient.h"

#include <curl/curl.h>

#include <memory>

namespace common {

namespace {

void EnsureCurlInitialised() {
  // A function-local static runs curl_global_init once even with concurrent first calls; a failure
  // is remembered, and every later call raises.
  static const bool Initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!Initialised) throw EHttpTransportError("libcurl initialisation failed");
}

size_t AppendBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  // Returning the full count tells libcurl every byte was taken; a smaller value would end the
  // transfer with an error.
  return ASize * ACount;
}

// libcurl's progress callback: a non-zero answer aborts the transfer.
int AbortWhenStopped(void* AStop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const TStopSignal*>(AStop)->Requested() ? 1 : 0;
}

// CR, LF or NUL in a header line would end it early or add lines of the caller's choosing.
bool SplitsHeader(std::string_view AText) {
  // The view is built with length 3 so the NUL is one of the searched characters instead of ending
  // the set.
  return AText.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

struct TSlistDeleter {
  void operator()(curl_slist* A) const { curl_slist_free_all(A); }
};

}  // namespace

// The handle of one call: the pool's when the call names one (given back at the end), else its own.
class THttpCallHandle {
public:
  explicit THttpCallHandle(std::shared_ptr<THttpConnectionPool> APool) : FPool(std::move(APool)) {
    if (FPool) FCurl = static_cast<CURL*>(FPool->Take());
    if (!FCurl) FCurl = curl_easy_init();
    if (!FCurl) throw EHttpTransportError("curl_easy_init failed");
  }
  ~THttpCallHandle() {
    // The destructor runs on every exit of HttpPerform after the handle is made, throws included,
    // so a pooled handle goes back.
    if (FPool) FPool->Give(FCurl);
    else curl_easy_cleanup(FCurl);
  }
  THttpCallHandle(const THttpCallHandle&) = delete;
  THttpCallHandle& operator=(const THttpCallHandle&) = delete;
  CURL* Get() const { return FCurl; }

private:
  const std::shared_ptr<THttpConnectionPool> FPool;
  CURL* FCurl = nullptr;
};

THttpConnectionPool::~THttpConnectionPool() {
  for (void* Handle : FIdle) curl_easy_cleanup(static_cast<CURL*>(Handle));
}

void* THttpConnectionPool::Take() {
  std::lock_guard Guard(FLock);
  if (FIdle.empty()) return nullptr;
  void* Handle = FIdle.back();
  FIdle.pop_back();
  return Handle;
}

void THttpConnectionPool::Give(void* AHandle) {
  // The options of the ended call go (they point into it); its open connections stay.
  curl_easy_reset(static_cast<CURL*>(AHandle));
  {
    std::lock_guard Guard(FLock);
    // Beyond FMaxIdle the handle is closed, after the lock is released so other threads do not
    // wait on the cleanup.
    if (FIdle.size() < FMaxIdle) {
      FIdle.push_back(AHandle);
      return;
    }
  }
  curl_easy_cleanup(static_cast<CURL*>(AHandle));
}

THttpResponse HttpPerform(const THttpRequest& ARequest) {
  EnsureCurlInitialised();
  for (const auto& [Name, Value] : ARequest.Headers)
    if (SplitsHeader(Name) || SplitsHeader(Value))
      throw EHttpTransportError("a request header holds a line break or NUL");
  // libcurl would read the address only up to a NUL, and so request another one.
  if (ARequest.Url.find('\0') != std::string::npos) throw EHttpTransportError("the address holds NUL");
  if (ARequest.Stop && ARequest.Stop->Requested()) throw EHttpCancelled("the request was cancelled");
  const THttpCallHandle Curl(ARequest.Connections);
  CURL* C = Curl.Get();

  std::unique_ptr<curl_slist, TSlistDeleter> Headers;
  for (const auto& [Name, Value] : ARequest.Headers) {
    // A "Name;" line makes libcurl send the header with an empty value; "Name:" with nothing after
    // it would remove that header.
    const std::string Line = Value.empty() ? Name + ";" : Name + ": " + Value;
    curl_slist* Next = curl_slist_append(Headers.get(), Line.c_str());
    if (!Next) throw EHttpTransportError("out of memory");
    // curl_slist_append hands back the list's head, so release keeps reset from freeing it; when
    // the append fails, the earlier list is still owned and freed by the throw.
    Headers.release();
    Headers.reset(Next);
  }

  THttpResponse Response;
  // libcurl writes its error text here during the transfer; the buffer outlives its last use at
  // the throw below.
  char ErrorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(C, CURLOPT_URL, ARequest.Url.c_str());
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorText);
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.get());
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Response.Body);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  // The file replaces only the default bundle; the system's certificate directory (libcurl's
  // default CA path) is still searched, so the system store stays trusted.
  if (!ARequest.CaFile.empty()) curl_easy_setopt(C, CURLOPT_CAINFO, ARequest.CaFile.c_str());
  // Proxy use is the program's own setting, never the environment's (http_proxy and the like).
  curl_easy_setopt(C, CURLOPT_PROXY, "");
  // The connection bound is set from TimeoutMs first so a non-zero ConnectTimeoutMs set next
  // replaces it: 30000 and 5000 give five seconds to connect and thirty for the whole call.
  if (ARequest.TimeoutMs > 0) {
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, ARequest.TimeoutMs);
    curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, ARequest.TimeoutMs);
  }
  if (ARequest.ConnectTimeoutMs > 0) curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, ARequest.ConnectTimeoutMs);
  if (ARequest.Stop) {
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, const_cast<TStopSignal*>(ARequest.Stop));
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
  }
  if (ARequest.Method == "POST") {
    curl_easy_setopt(C, CURLOPT_POST, 1L);
    // libcurl reads the body from ARequest during the transfer rather than copying it; the
    // explicit size lets it hold NUL bytes.
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, ARequest.Body.data());
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
  } else if (ARequest.Method != "GET") {
    curl_easy_setopt(C, CURLOPT_CUSTOMREQUEST, ARequest.Method.c_str());
  }

  const CURLcode Code = curl_easy_perform(C);
  if (Code == CURLE_ABORTED_BY_CALLBACK) throw EHttpCancelled("the request was cancelled");
  // The filled error buffer is preferred; the generic text for the code serves when it stayed
  // empty.
  if (Code != CURLE_OK) throw EHttpTransportError(ErrorText[0] ? ErrorText : curl_easy_strerror(Code));
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Response.Status);
  const char* ContentType = nullptr;
  if (curl_easy_getinfo(C, CURLINFO_CONTENT_TYPE, &ContentType) == CURLE_OK && ContentType)
    Response.ContentType = ContentType;
  return Response;
}

// Keeps unreserved characters, writes a blank as "+" and escapes every other byte in upper-case
// hex: "a b&" gives "a+b%26".
std::string UrlEncode(std::string_view AText) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : AText) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '.' ||
        C == '_' || C == '~') {
      Out += char(C);
    } else if (C == ' ') {
      Out += '+';
    } else {
      Out += '%';
      Out += kHex[C >> 4];
      Out += kHex[C & 15];
    }
  }
  return Out;
}

namespace {
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}
}  // namespace

std::string UrlDecode(std::string_view AText, bool APlusIsBlank) {
  std::string Out;
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] == '+' && APlusIsBlank) {
      Out += ' ';
    } else if (AText[I] == '%' && I + 2 < AText.size() && HexDigit(AText[I + 1]) >= 0 && HexDigit(AText[I + 2]) >= 0) {
      Out += char(HexDigit(AText[I + 1]) * 16 + HexDigit(AText[I + 2]));
      I += 2;
    } else {
      Out += AText[I];
    }
  }
  return Out;
}

std::string FormUrlEncode(const std::vector<TParamLine>& ALines) {
  std::string Body;
  for (const TParamLine& Line : ALines) {
    // Pairs join with "&" in the given order: name "q" with value "a b" gives "q=a+b".
    if (!Body.empty()) Body += '&';
    Body += UrlEncode(Line.Name);
    Body += '=';
    Body += UrlEncode(Line.Value);
  }
  return Body;
}

std::string BaseUrl(std::string_view AHost) {
  std::string Url(AHost);
  while (!Url.empty() && Url.back() == '/') Url.pop_back();
  if (Url.find("://") == std::string::npos) Url = "https://" + Url;
  return Url;
}

}  // namespace common
