#include "client/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "client/content_decoding.h"
#include "client/proxy.h"
#include "core/ascii.h"

namespace pv {

namespace {

// Above this many undelivered body bytes the transfer pauses until the
// reader catches up.
constexpr std::size_t bufferLimit = std::size_t{256} * 1024;

constexpr std::string_view clientName = "pardenvale/" PARDENVALE_VERSION;

std::string userAgent() {
  return std::string(clientName) + " libcurl/" + curl_version_info(CURLVERSION_NOW)->version;
}

bool isTokenChar(char c) {
  return ascii::isAlphanumeric(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isControl(char c) {
  return ascii::isControl(c) && c != '\t';
}

// libcurl passes header text through unchecked, so a line break in a value
// would smuggle in header lines of its own.
Status checkHeaders(const HttpHeaders& headers) {
  for (const HttpHeader& header : headers.all()) {
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), isTokenChar)) {
      return Error("invalid HTTP header name");
    }
    if (std::any_of(header.value.begin(), header.value.end(), isControl)) {
      return Error("invalid HTTP header value");
    }
  }
  return {};
}

Error transferError(CURLcode code) {
  std::string message = std::string("HTTP exchange failed: ") + curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return errTimeout.wrap(message);
  return Error(message);
}

int millisecondsUntil(Clock::time_point moment) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// True when the response frames its body with chunked alone, or names no
// transfer coding. The client sends no TE header, so any other coding is one
// it never asked for, and libcurl would undo it with a decoder that takes a
// compressed stream cut short for a whole one.
bool onlyChunkedIfCoded(const HttpHeaders& headers) {
  bool named = false;
  int codings = 0;
  bool chunked = false;
  for (const HttpHeader& header : headers.all()) {
    if (!ascii::equalsIgnoringCase(header.name, "Transfer-Encoding")) continue;
    named = true;
    std::string_view list = header.value;
    while (true) {
      std::size_t comma = list.find(',');
      std::string_view coding = ascii::trimBlanks(list.substr(0, comma));
      if (!coding.empty()) {
        ++codings;
        chunked = ascii::equalsIgnoringCase(coding, "chunked");
      }
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return !named || (codings == 1 && chunked);
}

// The time one TLS handshake on the way to the origin has taken: its clock
// starts once the way to its peer is open.
struct Handshake {
  std::optional<Clock::time_point> start;
  bool done = false;

  // Notes whether the handshake can have begun and whether it is over; fails
  // once it has taken `limit` without ending.
  Status advance(bool begun, bool over, std::chrono::milliseconds limit) {
    if (done) return {};
    if (over) {
      done = true;
      return {};
    }
    if (!start) {
      if (!begun) return {};
      start = Clock::now();
    }
    if (Clock::now() - *start >= limit) return Error("TLS handshake did not finish in time");
    return {};
  }

  // When the handshake runs out of time, if it is under way.
  std::optional<Clock::time_point> expiry(std::chrono::milliseconds limit) const {
    if (!start || done) return std::nullopt;
    return *start + limit;
  }
};

void initialiseCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

// One request and its response on a multi handle of its own, driven from the
// reader's thread: the body is handed out as it arrives.
class CurlExchange final : public ByteSource {
 public:
  CurlExchange(ConnectLimits limits, bool tls, bool tunnelled, bool tlsProxy, Deadline deadline)
      : limits_(limits),
        tls_(tls),
        tunnelled_(tunnelled),
        tlsProxy_(tlsProxy),
        deadline_(deadline) {}
  ~CurlExchange() override {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
  }
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  Status start(const HttpRequest& request, const std::string& proxy, const Getenv& getenv);
  Status awaitHeaders();
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;
  void interrupt() override {
    interrupted_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

  int status() const { return status_; }
  const HttpHeaders& headers() const { return headers_; }
  const std::string& protocol() const { return protocol_; }

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
  static int onDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self);
  void takeHeaderLine(std::string_view line);
  std::size_t takeBody(std::string_view data);

  CURLcode configure(const HttpRequest& request, const std::string& proxy, const Getenv& getenv);
  template <typename Ready>
  Status driveUntil(Ready ready);
  void collectResult();
  bool readyForHandshake() const;
  Status checkHandshake();
  Clock::time_point nextWake() const;
  std::size_t buffered() const { return buffer_.size() - consumed_; }
  void resumeIfDrained();

  ConnectLimits limits_;
  bool tls_;
  // Through a proxy's tunnel: the handshake with the origin begins only once
  // the proxy has answered CONNECT.
  bool tunnelled_;
  // Through an https proxy: a handshake with the proxy comes first.
  bool tlsProxy_;
  Deadline deadline_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  bool added_ = false;

  // The next header line begins a block, and so is its status line.
  bool atStatusLine_ = true;
  int pendingStatus_ = 0;
  int status_ = 0;
  std::string protocol_;
  HttpHeaders headers_;
  bool headersDone_ = false;

  std::string buffer_;
  std::size_t consumed_ = 0;
  bool paused_ = false;
  bool resuming_ = false;

  Handshake proxyHandshake_;
  Handshake originHandshake_;
  // Some request head, to the proxy or through it, has gone out.
  bool requestSent_ = false;
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  std::atomic<bool> interrupted_{false};
};

Status CurlExchange::start(const HttpRequest& request, const std::string& proxy,
                           const Getenv& getenv) {
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
  if (multi_ == nullptr || easy_ == nullptr) return Error("could not set up an HTTP exchange");
  if (CURLcode code = configure(request, proxy, getenv); code != CURLE_OK) {
    return transferError(code);
  }
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    return Error("could not set up an HTTP exchange");
  }
  added_ = true;
  return {};
}

CURLcode CurlExchange::configure(const HttpRequest& request, const std::string& proxy,
                                 const Getenv& getenv) {
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy_, option, value);
  };
  // The body is decoded here rather than by libcurl, which takes a gzip
  // stream that stops short of its trailer for a whole one.
  HttpHeaders headers = request.headers;
  headers.set("Accept-Encoding", "gzip");
  for (const HttpHeader& header : headers.all()) {
    // "Name:" alone would delete a header of libcurl's; "Name;" sends it empty.
    std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
    curl_slist* longer = curl_slist_append(headerList_, line.c_str());
    if (longer == nullptr) return CURLE_OUT_OF_MEMORY;
    headerList_ = longer;
  }
  std::string url = request.url.toString();
  std::string agent = userAgent();
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTPGET, 1L);
  // The path goes out exactly as built, dot segments included.
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPHEADER, headerList_);
  // The proxy is always named, even as "" for none, so that libcurl never
  // consults the process environment on its own.
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // As OpenSSL's own tools do, each variable replaces only its own default.
  std::string caFile = getenv("SSL_CERT_FILE");
  std::string caDir = getenv("SSL_CERT_DIR");
  // The same roots stand for an https proxy as for the origin.
  if (!caFile.empty()) {
    set(CURLOPT_CAINFO, caFile.c_str());
    set(CURLOPT_PROXY_CAINFO, caFile.c_str());
  }
  if (!caDir.empty()) {
    set(CURLOPT_CAPATH, caDir.c_str());
    set(CURLOPT_PROXY_CAPATH, caDir.c_str());
  }
  // No TE header goes out: the only transfer coding a response may use is
  // chunked.
  set(CURLOPT_TRANSFER_ENCODING, 0L);
  // libcurl reports when the handshake with an https proxy ends only through
  // its debug output: the first request head sent follows it.
  if (tlsProxy_) {
    set(CURLOPT_DEBUGFUNCTION, &CurlExchange::onDebug);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    set(CURLOPT_VERBOSE, 1L);
  }
  set(CURLOPT_HEADERFUNCTION, &CurlExchange::onHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &CurlExchange::onBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  return code;
}

std::size_t CurlExchange::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<CurlExchange*>(self)->takeHeaderLine(std::string_view(data, size * count));
  return size * count;
}

std::size_t CurlExchange::onBody(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlExchange*>(self)->takeBody(std::string_view(data, size * count));
}

int CurlExchange::onDebug(CURL*, curl_infotype type, char*, std::size_t, void* self) {
  if (type == CURLINFO_HEADER_OUT) static_cast<CurlExchange*>(self)->requestSent_ = true;
  return 0;
}

void CurlExchange::takeHeaderLine(std::string_view line) {
  // Trailers of a chunked body come through here too; they are not headers.
  if (headersDone_) return;
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) {
    // A 1xx interim response ends here and the final one follows. The client
    // never asks to switch protocols, so a 101 is no step towards another
    // response: it is the answer.
    if (pendingStatus_ >= 200 || pendingStatus_ == 101) {
      status_ = pendingStatus_;
      headersDone_ = true;
    }
    atStatusLine_ = true;
    return;
  }
  // Only the first line of a block is a status line: a header line that
  // merely begins with "HTTP/" is a header like any other.
  if (atStatusLine_) {
    atStatusLine_ = false;
    std::size_t space = line.find(' ');
    protocol_ = std::string(line.substr(0, space));
    std::string_view code = space == std::string_view::npos ? "" : line.substr(space + 1, 3);
    pendingStatus_ = 0;
    std::from_chars(code.data(), code.data() + code.size(), pendingStatus_);
    headers_ = HttpHeaders();
    return;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers_.add(std::string(line.substr(0, colon)),
               std::string(ascii::trimBlanks(line.substr(colon + 1))));
}

std::size_t CurlExchange::takeBody(std::string_view data) {
  // What libcurl hands over while resuming it has already decoded and holds;
  // pausing again would make it copy the rest once more each time, which for
  // a highly compressed body costs far more than taking it all in now.
  if (!resuming_ && buffered() >= bufferLimit) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Dropping what was read only once it is the larger part keeps the copying
  // proportional to the data.
  if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(data);
  return data.size();
}

void CurlExchange::collectResult() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg == CURLMSG_DONE) {
      finished_ = true;
      result_ = message->data.result;
    }
  }
}

// True once the way to the origin is open and its TLS handshake can begin:
// when TCP is connected, which is when libcurl learns the local port (the
// connect time it reports comes only after the handshake), or, through a
// proxy, when the proxy has answered CONNECT. Waiting for that answer is part
// of connecting, not of the handshake.
bool CurlExchange::readyForHandshake() const {
  long answered = 0;
  if (tunnelled_) {
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &answered);
  } else {
    curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &answered);
  }
  return answered != 0;
}

// libcurl's connection time-out spans the TLS handshakes as well, so their
// shorter limit is watched here: the handshake with an https proxy from the
// moment TCP connects to it until the first request head goes out, and then
// the one with the origin.
Status CurlExchange::checkHandshake() {
  if (tlsProxy_ && !proxyHandshake_.done) {
    long port = 0;
    curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &port);
    long answered = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &answered);
    Status proxy =
        proxyHandshake_.advance(port != 0, requestSent_ || answered != 0, limits_.handshake);
    if (!proxy.ok() || !proxyHandshake_.done) return proxy;
  }
  if (!tls_ || originHandshake_.done) return {};
  curl_off_t secured = 0;
  curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secured);
  return originHandshake_.advance(readyForHandshake(), secured > 0, limits_.handshake);
}

Clock::time_point CurlExchange::nextWake() const {
  Clock::time_point wake = deadline_;
  for (const Handshake* handshake : {&proxyHandshake_, &originHandshake_}) {
    if (auto expiry = handshake->expiry(limits_.handshake)) wake = std::min(wake, *expiry);
  }
  return wake;
}

template <typename Ready>
Status CurlExchange::driveUntil(Ready ready) {
  while (true) {
    if (interrupted_) return Error("HTTP exchange interrupted");
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return Error("HTTP exchange failed");
    collectResult();
    if (ready() || finished_) return {};
    if (Status handshake = checkHandshake(); !handshake.ok()) return handshake;
    if (Clock::now() >= deadline_) return errTimeout.wrap("HTTP exchange ran out of time");
    if (curl_multi_poll(multi_, nullptr, 0, millisecondsUntil(nextWake()), nullptr) != CURLM_OK) {
      return Error("HTTP exchange failed");
    }
  }
}

Status CurlExchange::awaitHeaders() {
  if (Status driven = driveUntil([this] { return headersDone_; }); !driven.ok()) return driven;
  if (!headersDone_) {
    if (result_ != CURLE_OK) return transferError(result_);
    return Error("HTTP exchange ended without a response");
  }
  // libcurl reads the status line itself; a reading of ours that differs
  // means the response can be taken two ways, and then it is taken neither.
  long libcurlStatus = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &libcurlStatus);
  if (libcurlStatus != status_) return Error("HTTP status line read two ways");
  if (!onlyChunkedIfCoded(headers_)) {
    return Error("HTTP response uses a transfer coding that was not asked for");
  }
  return {};
}

void CurlExchange::resumeIfDrained() {
  if (!paused_ || buffered() >= bufferLimit / 2) return;
  // Resuming delivers the held-back data at once, and all of it is taken in.
  paused_ = false;
  resuming_ = true;
  CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT);
  resuming_ = false;
  if (code != CURLE_OK && !finished_) {
    finished_ = true;
    result_ = code;
  }
}

Result<std::size_t> CurlExchange::readSome(char* buffer, std::size_t capacity) {
  if (Clock::now() >= deadline_) return errTimeout.wrap("HTTP response body ran out of time");
  if (buffered() == 0) {
    if (Status driven = driveUntil([this] { return buffered() > 0; }); !driven.ok()) {
      return driven.error();
    }
  }
  if (buffered() == 0) {
    if (result_ != CURLE_OK) return transferError(result_);
    return std::size_t{0};
  }
  std::size_t count = std::min(capacity, buffered());
  std::memcpy(buffer, buffer_.data() + consumed_, count);
  consumed_ += count;
  resumeIfDrained();
  return count;
}

class CurlTransport final : public Transport {
 public:
  CurlTransport(Getenv getenv, ConnectLimits limits)
      : getenv_(std::move(getenv)), limits_(limits) {}

  Result<HttpResponse> roundTrip(const HttpRequest& request, Deadline deadline) override {
    if (request.method != "GET") return Error("only GET requests are supported");
    if (Status valid = checkHeaders(request.headers); !valid.ok()) return valid.error();
    Result<std::string> proxy = proxyFor(request.url, getenv_);
    if (!proxy.ok()) return proxy.error();
    const bool tlsProxy = ascii::toLower(proxy->substr(0, 8)) == "https://";
    auto exchange = std::make_unique<CurlExchange>(limits_, request.url.scheme == "https",
                                                   !proxy->empty(), tlsProxy, deadline);
    if (Status started = exchange->start(request, *proxy, getenv_); !started.ok()) {
      return started.error();
    }
    if (Status answered = exchange->awaitHeaders(); !answered.ok()) return answered.error();
    HttpResponse response{exchange->status(), exchange->headers(), nullptr, exchange->protocol()};
    response.body = decodedBody(response.headers, std::move(exchange));
    return response;
  }

 private:
  Getenv getenv_;
  ConnectLimits limits_;
};

}  // namespace

std::unique_ptr<Transport> makeDefaultTransport(Getenv getenv, ConnectLimits limits) {
  initialiseCurlOnce();
  return std::make_unique<CurlTransport>(std::move(getenv), limits);
}

}  // namespace pv
