#include "client/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isControl(char c) {
  auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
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

void initialiseCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

// One request and its response on a multi handle of its own, driven from the
// reader's thread: the body is handed out as it arrives.
class CurlExchange final : public ByteSource {
 public:
  CurlExchange(ConnectLimits limits, bool tls, bool tunnelled, Deadline deadline)
      : limits_(limits), tls_(tls), tunnelled_(tunnelled), deadline_(deadline) {}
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

  std::optional<Clock::time_point> handshakeStart_;
  bool handshakeDone_ = false;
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

void CurlExchange::takeHeaderLine(std::string_view line) {
  // Trailers of a chunked body come through here too; they are not headers.
  if (headersDone_) return;
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty()) {
    // A 1xx interim response ends here and the final one follows.
    if (pendingStatus_ >= 200) {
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

// libcurl's connection time-out spans the TLS handshake as well, so the
// handshake's shorter limit is watched here.
Status CurlExchange::checkHandshake() {
  if (!tls_ || handshakeDone_) return {};
  curl_off_t secured = 0;
  curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secured);
  if (secured > 0) {
    handshakeDone_ = true;
    return {};
  }
  if (!handshakeStart_) {
    if (!readyForHandshake()) return {};
    handshakeStart_ = Clock::now();
  }
  if (Clock::now() - *handshakeStart_ >= limits_.handshake) {
    return Error("TLS handshake did not finish in time");
  }
  return {};
}

Clock::time_point CurlExchange::nextWake() const {
  if (handshakeStart_ && !handshakeDone_) {
    return std::min(deadline_, *handshakeStart_ + limits_.handshake);
  }
  return deadline_;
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
    auto exchange = std::make_unique<CurlExchange>(limits_, request.url.scheme == "https",
                                                   !proxy->empty(), deadline);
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
