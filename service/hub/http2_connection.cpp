/*
 * Adapts an nghttp2 server session to a connection that takes bytes in and gives bytes out.
 * receive feeds bytes to the session. The session's callbacks build one Stream per request stream
 * id from its headers and data, and queue the id in ready once the peer ends the stream. After
 * each feed, receive answers the queued streams through the handler and submits the responses, and
 * take_output drains the frames the session wants to send. A Stream record lives from its request
 * headers until nghttp2 reports the stream closed. read_body serves the reply body straight from
 * that record.
 */
#include "http2_connection.h"

#include <nghttp2/nghttp2.h>

#include <cstring>
#include <map>
#include <vector>

namespace brisolan {

namespace {

struct Stream {
  Http2Request request;
  std::string replyBody;
  // Counts the reply bytes already copied out to nghttp2.
  std::size_t sent = 0;
  // Set once END_STREAM is seen, so a stream is queued in ready at most once.
  bool complete = false;
};

}  // namespace

struct Http2Connection::Impl {
  Handler handler;
  std::size_t bodyLimit;
  nghttp2_session* session = nullptr;
  std::map<std::int32_t, Stream> streams;
  std::vector<std::int32_t> ready;  // streams whose request is complete, in order

  // The constructor registers the Impl pointer as the session's user data, which is how every
  // callback recovers it.
  static Impl& self(void* user) { return *static_cast<Impl*>(user); }

  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    // Only a request header block creates a record, through operator[]; later header frames on the
    // stream reuse the existing record.
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
      self(user).streams[frame->hd.stream_id];
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                       std::size_t namelen, const std::uint8_t* value, std::size_t valuelen, std::uint8_t,
                       void* user) {
    auto it = self(user).streams.find(frame->hd.stream_id);
    // Headers for a stream that has no record are ignored.
    if (it == self(user).streams.end()) return 0;
    Http2Request& r = it->second.request;
    const std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":method")
      r.method = std::move(v);
    else if (n == ":path")
      r.path = std::move(v);
    else if (n == ":authority")
      r.authority = std::move(v);
    else if (n == "host" && !r.authority)
      r.authority = std::move(v);
    else if (n == "origin")
      r.origin = std::move(v);
    else if (n == "content-type")
      r.contentType = std::move(v);
    return 0;
  }

  static int on_data(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                     std::size_t len, void* user) {
    Impl& impl = self(user);
    auto it = impl.streams.find(id);
    if (it == impl.streams.end()) return 0;
    Http2Request& r = it->second.request;
    // Once the limit would be passed, the body stops growing and bodyTooLarge stays set. Example
    // with limit 10 and chunks of 6, 6 and 1: the first is kept, the second sets the flag, and the
    // third is dropped even though 6+1 fits.
    if (r.body.size() + len > impl.bodyLimit) {
      r.bodyTooLarge = true;
    } else if (!r.bodyTooLarge) {
      r.body.append(reinterpret_cast<const char*>(data), len);
    }
    return 0;
  }

  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Impl& impl = self(user);
    // A request is complete when its HEADERS frame or its last DATA frame carries END_STREAM.
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      auto it = impl.streams.find(frame->hd.stream_id);
      if (it != impl.streams.end() && !it->second.complete) {
        it->second.complete = true;
        impl.ready.push_back(frame->hd.stream_id);
      }
    }
    return 0;
  }

  static int on_close(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    // Erasing the record also covers an id still waiting in ready: answer then finds nothing and
    // skips it.
    self(user).streams.erase(id);
    return 0;
  }

  static ssize_t read_body(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                           std::uint32_t* flags, nghttp2_data_source* source, void*) {
    auto* stream = static_cast<Stream*>(source->ptr);
    // Each call copies at most length bytes and sets EOF once the whole body has gone out. The
    // source pointer is the Stream itself, so the record must stay in the map until then.
    const std::size_t n = std::min(length, stream->replyBody.size() - stream->sent);
    std::memcpy(buf, stream->replyBody.data() + stream->sent, n);
    stream->sent += n;
    if (stream->sent == stream->replyBody.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  void answer(std::int32_t id) {
    auto it = streams.find(id);
    if (it == streams.end()) return;
    Stream& stream = it->second;
    // An oversized body gets 413 and the handler is never called.
    const Reply reply = stream.request.bodyTooLarge ? Reply{413, "The request body is too large", kTextUtf8}
                                                    : handler(stream.request);
    const std::string status = std::to_string(reply.status);
    const std::string length = std::to_string(reply.body.size());
    const std::string date = http_date();
    // The entries hold pointers into status, length, date and the reply's content type, all locals
    // that still exist when nghttp2_submit_response is called.
    std::vector<nghttp2_nv> headers;
    auto add = [&headers](const char* name, const std::string& value) {
      headers.push_back({reinterpret_cast<std::uint8_t*>(const_cast<char*>(name)),
                         reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), std::strlen(name),
                         value.size(), NGHTTP2_NV_FLAG_NONE});
    };
    add(":status", status);
    if (reply.contentType) add("content-type", *reply.contentType);
    add("content-length", length);
    add("date", date);
    // A HEAD reply keeps the full body's content-length but sends no data. With an empty body no
    // data provider is passed, so the HEADERS frame ends the stream.
    const bool head = stream.request.method == "HEAD";
    stream.replyBody = head ? std::string() : reply.body;
    nghttp2_data_provider provider{};
    provider.source.ptr = &stream;
    provider.read_callback = read_body;
    nghttp2_submit_response(session, id, headers.data(), headers.size(),
                            stream.replyBody.empty() ? nullptr : &provider);
  }
};

Http2Connection::Http2Connection(Handler handler, std::size_t bodyLimit) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->bodyLimit = bodyLimit;
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, Impl::on_begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(cb, Impl::on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Impl::on_data);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Impl::on_frame);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Impl::on_close);
  nghttp2_session_server_new(&impl_->session, cb, impl_.get());
  nghttp2_session_callbacks_del(cb);
  // The session's first SETTINGS frame offers up to 100 concurrent streams; take_output sends it
  // with the first output.
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(impl_->session, NGHTTP2_FLAG_NONE, settings, 1);
}

Http2Connection::~Http2Connection() {
  nghttp2_session_del(impl_->session);
}

bool Http2Connection::receive(const char* data, std::size_t size) {
  const ssize_t used =
      nghttp2_session_mem_recv(impl_->session, reinterpret_cast<const std::uint8_t*>(data), size);
  if (used < 0) {
    // Ends the session with PROTOCOL_ERROR, which queues a GOAWAY for take_output to send.
    nghttp2_session_terminate_session(impl_->session, NGHTTP2_PROTOCOL_ERROR);
    return false;
  }
  // Requests are answered in arrival order; a route may block this thread (engine start/stop).
  std::vector<std::int32_t> ready;
  // The queue is moved out before answering, so each id is answered once and the member starts
  // empty for the next feed.
  ready.swap(impl_->ready);
  for (std::int32_t id : ready) impl_->answer(id);
  return true;
}

std::string Http2Connection::take_output() {
  std::string out;
  for (;;) {
    const std::uint8_t* data = nullptr;
    const ssize_t n = nghttp2_session_mem_send(impl_->session, &data);
    // nghttp2_session_mem_send returns 0 when nothing is left and a negative code on error; either
    // ends the loop, and the bytes gathered so far are returned.
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  return out;
}

bool Http2Connection::alive() const {
  // The server loop ends the connection once the session wants neither to read nor to write.
  return nghttp2_session_want_read(impl_->session) || nghttp2_session_want_write(impl_->session);
}

}  // namespace brisolan
