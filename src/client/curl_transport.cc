#include "client/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "client/body_buffer.h"
#include "client/content_decoding.h"
#include "client/handshake_clocks.h"
#include "client/proxy.h"
#include "client/response_head.h"
#include "core/ascii.h"

namespace pv {

namespace {

// Above this many undelivered body bytes the transfer pauses until the
// reader catches up.
constexpr std::size_t bufferLimit = std::size_t{256} * 1024;

// How much of a dropped response's body is waited for and thrown away to keep
// its connection open; a redirect's page is far smaller and comes at once.
constexpr std::size_t droppedBodyBytes = std::size_t{1024} * 1024;
constexpr std::chrono::milliseconds droppedBodyTime{200};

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

void initialiseCurlOnce() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

// The connections one exchange leaves open for the next, so that a redirect
// chain goes out on the connection (and through the tunnel) that brought its
// first response. libcurl hands a cached connection only to a transfer whose
// scheme, host name, port, proxy and TLS settings all match the ones it was
// opened with, so a connection never carries a request to another origin.
class ConnectionCache {
 public:
  ConnectionCache() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionCache::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionCache::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, static_cast<void*>(this));
    if (curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      curl_share_cleanup(share_);
      share_ = nullptr;
    }
  }
  ~ConnectionCache() { curl_share_cleanup(share_); }
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  // The share handle, or null when libcurl could not make one: then every
  // exchange opens its own connection.
  CURLSH* handle() const { return share_; }

 private:
  // A body may be read on another thread than the one that starts the next
  // exchange, so libcurl's use of the cache is serialised.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionCache*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionCache*>(self)->mutexes_[data].unlock();
  }

  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

// One request and its response on a multi handle of its own, driven from the
// reader's thread: the body is handed out as it arrives.
class CurlExchange final : public ByteSource {
 public:
  CurlExchange(ConnectLimits limits, Route route, TimeLimitEnd limitEnd,
               std::shared_ptr<ConnectionCache> connections)
      : connectLimit_(limits.connect),
        route_(route),
        handshakes_(route, limits.handshake),
        limitEnd_(limitEnd),
        connections_(std::move(connections)) {}
  ~CurlExchange() override {
    if (added_) {
      takeWhatHasArrived();
      curl_multi_remove_handle(multi_, easy_);
    }
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headerList_);
  }
  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  Status start(const HttpRequest& request, const std::string& proxy, const Getenv& getenv);
  Status awaitHead();
  Result<std::size_t> readSome(char* buffer, std::size_t capacity) override;
  void interrupt() override {
    interrupted_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

  const ResponseHead& head() const { return head_.head(); }
  // Closes the connection with the exchange rather than keep it for the next
  // one: for a response that was refused, whose framing cannot be trusted.
  void closeConnection() {
    keepConnection_ = false;
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  }

 private:
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
  static int onDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self);
  static int onSocket(void* self, curl_socket_t socket, curlsocktype purpose);

  CURLcode listHeaders(const HttpHeaders& requested);
  CURLcode configure(const HttpRequest& request, const std::string& proxy, const Getenv& getenv);
  template <typename Ready>
  Status driveUntil(Ready ready);
  void collectResult();
  ConnectionProgress progress() const;
  Clock::time_point nextWake() const;
  void resumeIfDrained();
  bool headEndedAtItsTransferCoding() const;
  void takeWhatHasArrived();

  std::chrono::milliseconds connectLimit_;
  Route route_;
  HandshakeClocks handshakes_;
  TimeLimitEnd limitEnd_;
  std::shared_ptr<ConnectionCache> connections_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  bool added_ = false;

  ResponseHeadReader head_;
  BodyBuffer body_{bufferLimit};
  // Some request head, to the proxy or through it, has gone out.
  bool requestSent_ = false;
  // The exchange opened a socket of its own, rather than take a connection
  // from the cache.
  bool openedSocket_ = false;
  bool finished_ = false;
  // The response was dropped unread: what still arrives is counted and thrown
  // away.
  bool discarding_ = false;
  std::size_t discarded_ = 0;
  bool keepConnection_ = true;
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

CURLcode CurlExchange::listHeaders(const HttpHeaders& requested) {
  // The body is decoded here rather than by libcurl, which takes a gzip
  // stream that stops short of its trailer for a whole one.
  HttpHeaders headers = requested;
  headers.set("Accept-Encoding", acceptedEncodings());
  for (const HttpHeader& header : headers.all()) {
    // "Name:" alone would delete a header of libcurl's; "Name;" sends it empty.
    std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
    curl_slist* longer = curl_slist_append(headerList_, line.c_str());
    if (longer == nullptr) return CURLE_OUT_OF_MEMORY;
    headerList_ = longer;
  }
  return CURLE_OK;
}

CURLcode CurlExchange::configure(const HttpRequest& request, const std::string& proxy,
                                 const Getenv& getenv) {
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy_, option, value);
  };
  if (CURLcode listed = listHeaders(request.headers); listed != CURLE_OK) return listed;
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
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit_.count()));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // As OpenSSL's own tools do, each variable replaces only its own default.
  std::string caFile = getenv("SSL_CERT_FILE");
  std::string caDir = getenv("SSL_CERT_DIR");
  // The same roots stand for an https proxy as for the server.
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
  if (route_.httpsProxy) {
    set(CURLOPT_DEBUGFUNCTION, &CurlExchange::onDebug);
    set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    set(CURLOPT_VERBOSE, 1L);
  }
  set(CURLOPT_HEADERFUNCTION, &CurlExchange::onHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &CurlExchange::onBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_SOCKOPTFUNCTION, &CurlExchange::onSocket);
  set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
  if (connections_->handle() != nullptr) set(CURLOPT_SHARE, connections_->handle());
  return code;
}

// libcurl reads no body after a head of these statuses, whatever the server
// sends: bytes it did send would pass for the start of the next response on the
// connection.
bool endsWithoutBody(int status) {
  return status / 100 == 1 || status == 204 || status == 304;
}

std::size_t CurlExchange::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* exchange = static_cast<CurlExchange*>(self);
  exchange->head_.take(std::string_view(data, size * count));
  // The transfer may end within this same step, so the connection is kept
  // from the cache before it would go back there.
  if (exchange->head_.complete() && endsWithoutBody(exchange->head().status)) {
    curl_easy_setopt(exchange->easy_, CURLOPT_FORBID_REUSE, 1L);
  }
  return size * count;
}

std::size_t CurlExchange::onBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* exchange = static_cast<CurlExchange*>(self);
  if (exchange->discarding_) {
    exchange->discarded_ += size * count;
    // Failing the transfer closes its connection.
    return exchange->discarded_ > droppedBodyBytes ? 0 : size * count;
  }
  if (!exchange->body_.take(std::string_view(data, size * count))) {
    return CURL_WRITEFUNC_PAUSE;
  }
  return size * count;
}

int CurlExchange::onSocket(void* self, curl_socket_t /*socket*/, curlsocktype /*purpose*/) {
  static_cast<CurlExchange*>(self)->openedSocket_ = true;
  return CURL_SOCKOPT_OK;
}

int CurlExchange::onDebug(CURL*, curl_infotype type, char*, std::size_t, void* self) {
  if (type == CURLINFO_HEADER_OUT) static_cast<CurlExchange*>(self)->requestSent_ = true;
  return 0;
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

// TCP counts as connected once libcurl knows the local port: the connect time
// it reports comes only after the handshake. A connection taken from the cache
// had its handshakes when it was opened: the exchange opened no socket. (The
// count of new connections that libcurl reports is no sign of it: some
// releases count a connection only once its handshakes are over.)
ConnectionProgress CurlExchange::progress() const {
  long port = 0;
  curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &port);
  const bool reused = port != 0 && !openedSocket_;
  long answered = 0;
  curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &answered);
  curl_off_t secured = 0;
  curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secured);
  return ConnectionProgress{port != 0, answered != 0, requestSent_ || reused,
                            secured > 0 || reused};
}

Clock::time_point CurlExchange::nextWake() const {
  std::optional<Clock::time_point> handshakeEnd = handshakes_.expiry();
  return handshakeEnd ? std::min(limitEnd_, *handshakeEnd) : limitEnd_;
}

// libcurl's connection time-out spans the TLS handshakes as well, so their
// shorter limit is watched here.
template <typename Ready>
Status CurlExchange::driveUntil(Ready ready) {
  while (true) {
    if (interrupted_) return Error("HTTP exchange interrupted");
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return Error("HTTP exchange failed");
    collectResult();
    if (ready() || finished_) return {};
    if (Status handshake = handshakes_.advance(progress(), Clock::now()); !handshake.ok()) {
      return handshake;
    }
    if (Clock::now() >= limitEnd_) return errTimeout.wrap("HTTP exchange ran out of time");
    if (curl_multi_poll(multi_, nullptr, 0, millisecondsUntil(nextWake()), nullptr) != CURLM_OK) {
      return Error("HTTP exchange failed");
    }
  }
}

Status CurlExchange::awaitHead() {
  Status driven = driveUntil([this] { return head_.complete(); });
  // Then only the status line is known, which is all the answer needs.
  const bool statusOnly = !head_.complete() && headEndedAtItsTransferCoding();
  if (!statusOnly) {
    if (!driven.ok()) return driven;
    if (!head_.complete()) {
      if (result_ != CURLE_OK) return transferError(result_);
      return Error("HTTP exchange ended without a response");
    }
  }
  // libcurl reads the status line itself; a reading of ours that differs
  // means the response can be taken two ways, and then it is taken neither.
  long libcurlStatus = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &libcurlStatus);
  if (libcurlStatus != head().status) return Error("HTTP status line read two ways");
  if (statusOnly) return {};
  return checkTransferCoding(head());
}

// Some libcurl releases end a transfer at a transfer coding that was not
// asked for, before the rest of its head, where others pass the head on. A
// final status other than 200 is the answer whatever its coding, so it is
// taken from its status line alone; a 200, whose body would be read, is
// refused either way.
bool CurlExchange::headEndedAtItsTransferCoding() const {
  return finished_ && result_ == CURLE_BAD_CONTENT_ENCODING && head_.hasFinalStatus() &&
         head_.head().status != 200;
}

void CurlExchange::resumeIfDrained() {
  body_.resumeIfDrained([this] {
    CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT);
    if (code != CURLE_OK && !finished_) {
      finished_ = true;
      result_ = code;
    }
  });
}

// A transfer removed before its end takes its connection down with it. The
// rest of a response dropped unread, such as a redirect's page, is taken in and
// thrown away when it comes soon enough and is small enough, so that its
// connection can go back to the cache for the next request.
void CurlExchange::takeWhatHasArrived() {
  if (finished_ || interrupted_ || !keepConnection_) return;
  discarding_ = true;
  if (curl_easy_pause(easy_, CURLPAUSE_CONT) != CURLE_OK) return;
  const Clock::time_point until = std::min(limitEnd_, Clock::now() + droppedBodyTime);
  while (true) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return;
    collectResult();
    if (finished_ || Clock::now() >= until) return;
    if (curl_multi_poll(multi_, nullptr, 0, millisecondsUntil(until), nullptr) != CURLM_OK) return;
  }
}

Result<std::size_t> CurlExchange::readSome(char* buffer, std::size_t capacity) {
  if (Clock::now() >= limitEnd_) return errTimeout.wrap("HTTP response body ran out of time");
  std::size_t count = body_.give(buffer, capacity);
  if (count == 0) {
    // Nothing is held: what arrives next is written straight into `buffer`.
    body_.lend(buffer, capacity);
    Status driven = driveUntil([this] { return body_.lentFilled() > 0 || body_.size() > 0; });
    count = body_.reclaim();
    if (count == 0 && !driven.ok()) return driven.error();
  }
  if (count == 0) {
    if (result_ != CURLE_OK) return transferError(result_);
    return std::size_t{0};
  }
  resumeIfDrained();
  return count;
}

// The handshakes on the way to `url` through `proxy` (empty for none). An
// http or https proxy carries an https exchange through a CONNECT tunnel.
Route routeTo(const Url& url, const std::string& proxy) {
  const std::string scheme = ascii::toLower(proxy.substr(0, proxy.find("://")));
  Route route{scheme == "https", ServerHandshake::none};
  if (url.scheme != "https") return route;
  if (proxy.empty()) {
    route.server = ServerHandshake::afterConnect;
  } else if (scheme == "http" || scheme == "https") {
    route.server = ServerHandshake::afterTunnel;
  } else {
    route.server = ServerHandshake::unwatched;
  }
  return route;
}

class CurlTransport final : public Transport {
 public:
  CurlTransport(Getenv getenv, ConnectLimits limits)
      : getenv_(std::move(getenv)),
        limits_(limits),
        connections_(std::make_shared<ConnectionCache>()) {}

  Result<HttpResponse> roundTrip(const HttpRequest& request, TimeLimitEnd limitEnd) override {
    if (request.method != "GET") return Error("only GET requests are supported");
    if (Status valid = checkHeaders(request.headers); !valid.ok()) return valid.error();
    Result<std::string> proxy = proxyFor(request.url, getenv_);
    if (!proxy.ok()) return proxy.error();
    auto exchange = std::make_unique<CurlExchange>(limits_, routeTo(request.url, *proxy), limitEnd,
                                                   connections_);
    if (Status started = exchange->start(request, *proxy, getenv_); !started.ok()) {
      return started.error();
    }
    if (Status answered = exchange->awaitHead(); !answered.ok()) {
      exchange->closeConnection();
      return answered.error();
    }
    const ResponseHead& head = exchange->head();
    HttpResponse response{head.status, head.headers, nullptr, head.protocol};
    response.body = decodedBody(response.headers, std::move(exchange));
    return response;
  }

 private:
  Getenv getenv_;
  ConnectLimits limits_;
  // Shared with every exchange, which may outlive the transport.
  std::shared_ptr<ConnectionCache> connections_;
};

}  // namespace

std::unique_ptr<Transport> makeDefaultTransport(Getenv getenv, ConnectLimits limits) {
  initialiseCurlOnce();
  return std::make_unique<CurlTransport>(std::move(getenv), limits);
}

}  // namespace pv
