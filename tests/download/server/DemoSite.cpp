/*
 * Turns a loopback server into a small video site: service pages, two relay pages with working
 * scripts, and the clips and pictures they lead to. The constructor installs the routes, and
 * settings() gives the addresses that point the program at them. A page address goes into a relay,
 * whose script builds links to /stream/, and those answer with the clip given to the constructor.
 * Several handlers read the object's members, so it must exist for as long as the server may
 * answer such requests.
 */
#include "DemoSite.h"

namespace loopback {

namespace {

// Returns the value as it stands in the query, without percent-decoding, and an empty string if
// the key is absent. For "a=1&v=xyz" and "v", the first part ends at 3, the search goes on at 4,
// and "v=xyz" gives "xyz". The "=" belongs to the compared prefix, so "v" does not match
// "video_id=".
std::string queryValue(const std::string& query, const std::string& key)
{
    const std::string k = key + "=";
    for (size_t at = 0; at < query.size();) {
        const size_t end = query.find('&', at);
        const std::string part = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.rfind(k, 0) == 0)
            return part.substr(k.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

// The YouTube relay: a text box that takes the address, a submit button that answers with the
// information link, a text area for the information answer and a button that turns it into
// stream links.
const char* YouTubeRelay = R"(<!DOCTYPE html>
<html><head><title>Relay</title></head><body style="margin:0">
<a href="#" id="top" style="position:absolute;left:0;top:0;width:30px;height:30px">&nbsp;</a>
<form id="f" style="margin-top:40px"><input type="text" id="u" name="u"><input type="submit" id="go" value="Go"></form>
<div id="info"></div>
<textarea id="t"></textarea><input type="button" id="make" value="Make links">
<div id="out"></div>
<script>
var infoHost = "@INFO@";
document.getElementById('f').addEventListener('submit', function (e) { e.preventDefault(); });
document.getElementById('go').addEventListener('click', function (e) {
  e.preventDefault();
  var v = document.getElementById('u').value;
  var m = /[?&]v=([A-Za-z0-9_-]+)/.exec(v);
  if (!m) return;
  var a = document.createElement('a');
  a.href = infoHost + 'video_id=' + m[1] + '&el=detailpage';
  a.textContent = 'info';
  var box = document.getElementById('info'); box.innerHTML = ''; box.appendChild(a);
});
document.getElementById('make').addEventListener('click', function () {
  var text = document.getElementById('t').value;
  var m = /streams=([^&]*)/.exec(text);
  if (!m) return;
  var out = document.getElementById('out'); out.innerHTML = '';
  decodeURIComponent(m[1]).split(';').forEach(function (s) {
    var p = s.split('|'); if (p.length < 2) return;
    var a = document.createElement('a'); a.href = p[0];
    a.style.whiteSpace = 'pre'; a.textContent = 'Download   (' + p[1] + ')';
    out.appendChild(a); out.appendChild(document.createElement('br'));
  });
});
</script></body></html>
)";

// The general relay: text inputs that take the address and a submit button that lists the
// streams, their labels and the title block.
const char* GeneralRelay = R"(<!DOCTYPE html>
<html><head><title>Relay</title></head><body>
<form id="f"><input type="text" id="u"><input type="submit" id="go" value="Go"></form>
<div id="out"></div>
<script>
var base = "@BASE@";
document.getElementById('f').addEventListener('submit', function (e) { e.preventDefault(); });
document.getElementById('go').addEventListener('click', function (e) {
  e.preventDefault();
  var v = document.getElementById('u').value;
  var id = v.replace(/[?#].*$/, '').split('/').pop() || 'video';
  if (/nothing/.test(v)) return;
  var out = document.getElementById('out'); out.innerHTML = '';
  [['mp4', '720p', '-hd'], ['flv', '360p', '']].forEach(function (s) {
    var a = document.createElement('a'); a.href = base + '/stream/' + id + s[2] + '.' + s[0];
    var b = document.createElement('b'); b.textContent = '?' + ' Download ' + s[0] + ' file, size ' + s[1]; // the marker is not in this source
    a.appendChild(b); out.appendChild(a); out.appendChild(document.createElement('br'));
  });
  var info = document.createElement('script'); info.type = 'text/x-info';
  info.text = 'id=info' + ' class=j><IMG class=m' + ' src="' + base + '/thumb/' + id + '.jpg"><A href="#">Relay title: ' + id + '/2</A>';
  out.appendChild(info);
});
</script></body></html>
)";

// The search goes on behind the inserted text, so a replacement that contains the marker is not
// replaced again. The marker must not be empty: it would match everywhere and the loop would not
// end.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

DemoSite::DemoSite(Server& server, std::string clip, std::string thumbnail)
    : server_(server), clip_(std::move(clip)), thumbnail_(std::move(thumbnail))
{
    // The address is read once here, so the server's host and port must already be final. Handlers
    // take base by value because this local is gone when they run.
    const std::string base = "http://" + server.hostPort();
    server.route("/relay/youtube.html", [base](const Request&) {
        return Response::text(replaced(YouTubeRelay, "@INFO@", base + "/get_video_info?"));
    });
    server.route("/relay/general.html",
                 [base](const Request&) { return Response::text(replaced(GeneralRelay, "@BASE@", base)); });
    // The title has a space, a colon and a slash, which the link window turns into underscores:
    // Demo_clip__part_1_2. It differs from the title in the information answer, so a test can tell
    // which one was used.
    server.route("/watch", [base](const Request& q) {
        const std::string id = queryValue(q.query, "v");
        return Response::text("<html><head>\n<meta property=\"og:image\" content=\"" + base + "/thumb/" + id +
                              ".jpg\">\n<meta property=\"og:title\" content=\"Demo clip: part 1/2\">\n</head><body>A "
                              "video page</body></html>\n");
    });
    // Streams are separated by ";" and an address from its label by "|". The relay's script reads
    // the list up to the next "&", so no stream address may contain one. The last entry leads to
    // /status/400, so that one stream fails its probe.
    server.route("/get_video_info", [base](const Request& q) {
        const std::string id = queryValue(q.query, "video_id");
        // Line breaks inside the answer, as the service sends them; the window removes them.
        return Response::text("status=ok&title=Demo\r\n&streams=" + base + "/stream/" + id + ".mp4|MP4, 360P;" + base +
                                  "/stream/" + id + "-hd.mp4|MP4, 720P;\r\n" + base + "/status/400|FLV, 240P",
                              "text/plain");
    });
    // These pages carry neither title nor picture, so both have to come from the general relay.
    for (const char* service : {"/vimeo/", "/facebook/", "/liveleak/", "/metacafe/"})
        server.route(service, [](const Request&) { return Response::text("<html><body>A video page</body></html>"); });
    // The name after the prefix is ignored: each id and quality gets the same clip, so its size is
    // known beforehand.
    server.route("/stream/", [this](const Request&) { return Response::text(clip_, "video/mp4"); });
    server.route("/status/400", [](const Request&) { return Response::error(400); });
    server.route("/thumb/", [this](const Request&) { return Response::text(thumbnail_, "image/jpeg"); });
    server.route("/files/", [this](const Request&) { return Response::text(clip_, "video/mp4"); });
    server.route("/get", [this](const Request&) {
        Response r = Response::text(clip_, "application/octet-stream");
        // The name tries to climb out of the folder and holds a control byte; the escape ends
        // before "m", which is no hex digit. The link window test expects "na_me": the folders are
        // dropped and the byte becomes an underscore.
        r.headers.push_back({"Content-Disposition", "attachment; filename=\"../../evil/na\x01me.mp4\""});
        return r;
    });
}

std::vector<std::pair<std::string, std::string>> DemoSite::settings() const
{
    // The host entries and relays carry no scheme. VideoInfo has one and ends in "?", exactly like
    // the text put in for @INFO@, so the links the relay builds begin with it.
    const std::string h = server_.hostPort();
    return {{"YouTubeHost", h},
            {"VimeoHost", h + "/vimeo"},
            {"FacebookHost", h + "/facebook"},
            {"LiveLeakHost", h + "/liveleak"},
            {"MetacafeHost", h + "/metacafe"},
            {"YouTubeRelay", h + "/relay/youtube.html"},
            {"GeneralRelay", h + "/relay/general.html"},
            {"VideoInfo", "http://" + h + "/get_video_info?"}};
}

// The relay's script accepts only letters, digits, "_" and "-" in the id and cuts it at the first
// other character.
std::string DemoSite::youtubePage(const std::string& id) const { return server_.url("/watch?v=" + id); }
// The general relay takes the last path segment as the id, here the part after /vimeo/. An address
// containing "nothing" makes it list no streams.
std::string DemoSite::vimeoPage(const std::string& id) const { return server_.url("/vimeo/" + id); }

} // namespace loopback
