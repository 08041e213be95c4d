/* The floor of the fan-out benchmark: the room subset the benchmark uses
 * (hello, ping, join_or_create, rpc to others/all/master) on a bare epoll
 * loop in C, one thread, no JSON library: fields are found by scanning the
 * frame's text, and each delivery is one send() of a prebuilt frame. It
 * trusts its clients (the benchmark's own) and checks only what keeps it
 * from crashing; it is not a server.
 *
 * Usage: bench_net_c_relay PORT   (listens on 127.0.0.1)
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

/* --- SHA-1 and base64, for the upgrade answer only */

typedef struct {
  /* Running hash state, updated by Sha1Block after each full block. Sha1Digest seeds it and writes
     it out big-endian at the end. */
  uint32_t h[5];
  uint64_t bytes;
  uint8_t block[64];
  size_t used;
} Sha1;

/* n must stay within 1 to 31: with 0 the right shift would be by 32, which is undefined for a
   32-bit value. The callers pass 1, 5 and 30. */
static uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

/* Hashes one 64-byte block: the bytes become 16 big-endian words, stretched to 80, and each of the
   80 rounds uses one. The result is added to the old state, so blocks must arrive in message
   order. */
static void Sha1Block(Sha1* s, const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 |
           p[4 * i + 3];
  }
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = s->h[0], b = s->h[1], c = s->h[2], d = s->h[3], e = s->h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  s->h[0] += a;
  s->h[1] += b;
  s->h[2] += c;
  s->h[3] += d;
  s->h[4] += e;
}

/* Collects bytes until a block is full and hashes it at once, so used is 0 to 63 on return.
   Padding also goes through here and is counted in bytes. */
static void Sha1Add(Sha1* s, const uint8_t* p, size_t n) {
  s->bytes += n;
  while (n--) {
    s->block[s->used++] = *p++;
    if (s->used == 64) {
      Sha1Block(s, s->block);
      s->used = 0;
    }
  }
}

static void Sha1Digest(const char* text, size_t n, uint8_t out[20]) {
  Sha1 s = {{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, 0, {0}, 0};
  Sha1Add(&s, (const uint8_t*)text, n);
  /* The bit count has to be taken before padding, because Sha1Add raises bytes for the padding
     too. A 24-character key with the 36-character GUID gives 60 bytes, so 480 bits; 0x80 and three
     zeros fill the first block, then 56 zeros and the 8 length bytes make a second. */
  uint64_t bits = s.bytes * 8;
  uint8_t pad = 0x80;
  Sha1Add(&s, &pad, 1);
  pad = 0;
  while (s.used != 56) Sha1Add(&s, &pad, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = (uint8_t)(bits >> (56 - 8 * i));
  Sha1Add(&s, len, 8);
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = (uint8_t)(s.h[i] >> 24);
    out[4 * i + 1] = (uint8_t)(s.h[i] >> 16);
    out[4 * i + 2] = (uint8_t)(s.h[i] >> 8);
    out[4 * i + 3] = (uint8_t)s.h[i];
  }
}

/* Writes four characters per three input bytes plus a terminating zero, so out needs room for
   both. The 20-byte digest gives six full groups and one of two bytes: 28 characters, the last an
   equals sign, and 29 bytes with the zero. */
static void Base64(const uint8_t* in, size_t n, char* out) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t o = 0;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = (uint32_t)in[i] << 16 | (i + 1 < n ? (uint32_t)in[i + 1] << 8 : 0) |
                 (i + 2 < n ? in[i + 2] : 0);
    out[o++] = abc[v >> 18 & 63];
    out[o++] = abc[v >> 12 & 63];
    out[o++] = i + 1 < n ? abc[v >> 6 & 63] : '=';
    out[o++] = i + 2 < n ? abc[v & 63] : '=';
  }
  out[o] = 0;
}

/* --- connections and rooms */

#define IN_CAP (64 * 1024)
/* Size of the players array. Join keeps each room's max within 1 to this value, and its full check
   is what keeps the array from overflowing. */
#define MAX_PLAYERS 16

typedef struct Room Room;

typedef struct Conn {
  int fd;
  int upgraded;
  /* Holds the HTTP request first and WebSocket frames afterwards. Frames unmasks payloads in
     place, and text handlers read straight out of this buffer. */
  char in[IN_CAP];
  size_t inUsed;
  char* out; /* what the socket did not take */
  /* While outUsed is nonzero the socket is watched for EPOLLOUT. Keep and the main loop change the
     two together, and a backlog would stall if they came apart. */
  size_t outUsed, outCap;
  int actor;
  char nick[64];
  char user[24];
  Room* room;
} Conn;

struct Room {
  /* As large as the key buffer in Join, so a name that was cut there is stored whole and found
     again by the next lookup. */
  char name[136];
  Conn* players[MAX_PLAYERS];
  /* master is an actor number, not an index into players. nextActor only grows, so a number is not
     reused while the room exists. */
  int count, master, nextActor, max;
  Room* next;
};

#define ROOM_BUCKETS 8192
static Room* rooms[ROOM_BUCKETS];
static int epfd;
static unsigned long long nextUser = 1;

/* Join and Leave must both use this on the same name, since Leave walks the bucket it gives until
   it meets the room. */
static unsigned Hash(const char* s) {
  unsigned h = 2166136261u;
  while (*s) h = (h ^ (unsigned char)*s++) * 16777619u;
  return h % ROOM_BUCKETS;
}

/* EPOLLOUT is asked for only during a backlog. The epoll set is level-triggered, so a writable
   socket watched without need would wake the loop constantly. */
static void WatchOut(Conn* c, int on) {
  struct epoll_event ev = {.events = EPOLLIN | (on ? EPOLLOUT : 0), .data.ptr = c};
  epoll_ctl(epfd, EPOLL_CTL_MOD, c->fd, &ev);
}

static void Keep(Conn* c, const char* p, size_t n) {
  if (c->outUsed + n > c->outCap) {
    /* Doubling what is needed keeps reallocations rare: 100 bytes needed gives a capacity of 200. */
    c->outCap = (c->outUsed + n) * 2;
    c->out = realloc(c->out, c->outCap);
  }
  memcpy(c->out + c->outUsed, p, n);
  /* Must run before outUsed is raised: only the step from empty to non-empty needs the epoll call. */
  if (c->outUsed == 0) WatchOut(c, 1);
  c->outUsed += n;
}

static void SendRaw(Conn* c, const char* p, size_t n) {
  /* With a backlog present, new bytes must queue behind it. Sending them directly would put them
     in the middle of a frame the socket took only in part. */
  if (c->outUsed == 0) {
    ssize_t k = send(c->fd, p, n, MSG_NOSIGNAL);
    /* A failed send counts as zero bytes taken and the data is kept. Connections are not freed
       here, so callers can go on looping over a room's players; a dead socket is dropped by the
       main loop when its recv reports it. */
    if (k < 0) k = 0;
    p += k;
    n -= (size_t)k;
  }
  if (n) Keep(c, p, n);
}

/* One unmasked final frame of `opcode` in one send. */
static void SendFrame(Conn* c, int opcode, const char* body, size_t n) {
  char buf[16 + 4096];
  /* 10 is the largest header written here: 2 bytes plus an 8-byte length. The buffer can be reused
     or freed after SendRaw, which copies whatever was not sent. */
  char* frame = n + 10 <= sizeof buf ? buf : malloc(n + 10);
  size_t h = 0;
  frame[h++] = (char)(0x80 | opcode);
  if (n < 126) {
    frame[h++] = (char)n;
  } else if (n < 65536) {
    frame[h++] = 126;
    /* The 16-bit length is big-endian: a body of 300 bytes is sent as 126, 1, 44. */
    frame[h++] = (char)(n >> 8);
    frame[h++] = (char)n;
  } else {
    frame[h++] = 127;
    for (int i = 7; i >= 0; --i) frame[h++] = (char)((uint64_t)n >> (8 * i));
  }
  memcpy(frame + h, body, n);
  SendRaw(c, frame, h + n);
  if (frame != buf) free(frame);
}

/* The raw text of field `key`'s value in a flat JSON object: a string
 * without its quotes (escapes kept), or a number, array or literal. */
static int Field(const char* text, size_t n, const char* key, const char** v, size_t* vn,
                 int* quoted) {
  char pat[40];
  int pn = snprintf(pat, sizeof pat, "\"%s\":", key);
  const char* end = text + n;
  /* Takes the first place where the quoted key is followed directly by its colon. A space before
     the colon means no match, while spaces after it are skipped. */
  const char* p = memmem(text, n, pat, (size_t)pn);
  if (!p) return 0;
  p += pn;
  while (p < end && *p == ' ') ++p;
  if (p >= end) return 0;
  const char* s = p;
  if (*p == '"') {
    ++p;
    while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
    /* A backslash skips two characters, so p can land one past the end; hence the comparison with
       >= here. An unterminated string counts as no field. */
    if (p >= end) return 0;
    *v = s + 1;
    *vn = (size_t)(p - s - 1);
    *quoted = 1;
    return 1;
  }
  /* Brackets and commas inside strings do not count, and a comma ends the value only at depth 0. A
     value of [1,{"x":2}] therefore runs to its closing square bracket. */
  int depth = 0, inString = 0;
  for (; p < end; ++p) {
    if (inString) {
      if (*p == '\\') ++p;
      else if (*p == '"') inString = 0;
      continue;
    }
    if (*p == '"') inString = 1;
    else if (*p == '[' || *p == '{') ++depth;
    else if (*p == ']' || *p == '}') {
      /* A closing bracket at depth 0 belongs to the enclosing object, so it is left out: {"max":4}
         yields 4. */
      if (depth == 0) break;
      if (--depth == 0) {
        ++p;
        break;
      }
    } else if (*p == ',' && depth == 0) break;
  }
  *v = s;
  *vn = (size_t)(p - s);
  *quoted = 0;
  return 1;
}

static void CopyField(const char* text, size_t n, const char* key, char* out, size_t cap) {
  const char* v;
  size_t vn;
  int q;
  /* A missing field leaves an empty string, so callers need not test for it. A longer value is cut
     to cap - 1 bytes. */
  out[0] = 0;
  if (!Field(text, n, key, &v, &vn, &q)) return;
  if (vn >= cap) vn = cap - 1;
  memcpy(out, v, vn);
  out[vn] = 0;
}

static void SendText(Conn* c, const char* text) { SendFrame(c, 1, text, strlen(text)); }

static void Join(Conn* c, const char* text, size_t n) {
  char key[136], maxText[16];
  CopyField(text, n, "room", key, sizeof key);
  CopyField(text, n, "max", maxText, sizeof maxText);
  unsigned b = Hash(key);
  Room* r = rooms[b];
  while (r && strcmp(r->name, key) != 0) r = r->next;
  int created = 0;
  if (!r) {
    r = calloc(1, sizeof *r);
    snprintf(r->name, sizeof r->name, "%s", key);
    r->nextActor = 1;
    /* A missing, non-numeric, zero or too large max falls back to MAX_PLAYERS: "4" gives 4, while
       "40" and "" give 16. */
    r->max = atoi(maxText) > 0 && atoi(maxText) <= MAX_PLAYERS ? atoi(maxText) : MAX_PLAYERS;
    r->next = rooms[b];
    rooms[b] = r;
    created = 1;
  }
  /* A room just created cannot fail this, as its max is at least 1, so a refusal leaves no empty
     room in the table. */
  if (r->count >= r->max) {
    SendText(c, "{\"code\":\"GameFull\",\"create\":false,\"message\":\"full\",\"op\":\"join_failed\"}");
    return;
  }
  c->actor = r->nextActor++;
  c->room = r;
  if (r->count == 0) r->master = c->actor;
  r->players[r->count++] = c;
  /* Large enough for a full room: 16 player entries of under 130 bytes each, plus the name and
     fixed text. That keeps o below the size, so the remaining space passed to snprintf cannot wrap
     around. */
  char out[4096];
  int o = snprintf(out, sizeof out, "{\"actor\":%d,\"created\":%s,\"master\":%d,\"op\":\"joined\",\"players\":[",
                   c->actor, created ? "true" : "false", r->master);
  for (int i = 0; i < r->count; ++i) {
    o += snprintf(out + o, sizeof out - (size_t)o, "%s{\"actor\":%d,\"nick\":\"%s\",\"user\":\"%s\"}",
                  i ? "," : "", r->players[i]->actor, r->players[i]->nick, r->players[i]->user);
  }
  snprintf(out + o, sizeof out - (size_t)o,
           "],\"room\":{\"lobbyKeys\":[],\"max\":%d,\"name\":\"%s\",\"open\":true,\"props\":{},"
           "\"visible\":true}}",
           r->max, r->name);
  SendText(c, out);
  snprintf(out, sizeof out, "{\"actor\":%d,\"nick\":\"%s\",\"op\":\"player_entered\",\"user\":\"%s\"}",
           c->actor, c->nick, c->user);
  for (int i = 0; i < r->count; ++i) {
    if (r->players[i] != c) SendText(r->players[i], out);
  }
}

static void Leave(Conn* c) {
  Room* r = c->room;
  if (!r) return;
  int k = 0;
  /* Closes the gap while keeping join order, which the choice of the next master relies on. */
  for (int i = 0; i < r->count; ++i) {
    if (r->players[i] != c) r->players[k++] = r->players[i];
  }
  r->count = k;
  c->room = NULL;
  if (k == 0) {
    unsigned b = Hash(r->name);
    Room** p = &rooms[b];
    while (*p != r) p = &(*p)->next;
    *p = r->next;
    free(r);
    return;
  }
  /* The master role passes to the earliest remaining player. If actors 1, 2 and 3 are present and
     master 1 leaves, 2 takes over. */
  if (r->master == c->actor) r->master = r->players[0]->actor;
  char out[128];
  snprintf(out, sizeof out, "{\"actor\":%d,\"master\":%d,\"op\":\"player_left\"}", c->actor,
           r->master);
  for (int i = 0; i < r->count; ++i) SendText(r->players[i], out);
}

/* Builds the outgoing frame text once and sends the same bytes to each recipient. Calls from
   outside a room, or lacking m or t, are dropped without an answer. */
static void Relay(Conn* c, const char* text, size_t n) {
  Room* r = c->room;
  if (!r) return;
  const char *m, *a, *t;
  size_t mn, an = 0, tn;
  int mq, aq = 0, tq;
  if (!Field(text, n, "m", &m, &mn, &mq) || !Field(text, n, "t", &t, &tn, &tq)) return;
  int hasA = Field(text, n, "a", &a, &an, &aq);
  /* The 64 spare bytes cover the fixed text, the restored quotes, the sender's number and the
     terminating zero. */
  size_t cap = mn + an + 64;
  char small[4096];
  char* out = cap <= sizeof small ? small : malloc(cap);
  int o = 0;
  if (hasA) {
    /* Field strips the quotes but keeps escapes, so putting the quotes back restores the value as
       it came. Numbers, arrays and literals go out bare. */
    o = snprintf(out, cap, "{\"a\":%s%.*s%s,", aq ? "\"" : "", (int)an, a, aq ? "\"" : "");
  } else {
    out[o++] = '{';
  }
  o += snprintf(out + o, cap - (size_t)o, "\"m\":\"%.*s\",\"op\":\"rpc\",\"s\":%d}", (int)mn, m,
                c->actor);
  int toMaster = tn == 6 && memcmp(t, "master", 6) == 0;
  for (int i = 0; i < r->count; ++i) {
    Conn* p = r->players[i];
    /* A call to the master reaches the sender itself when it is the master. Any other target goes
       to everyone except the sender. */
    if (toMaster ? p->actor == r->master : p != c) SendFrame(p, 1, out, (size_t)o);
  }
  if (out != small) free(out);
}

/* Runs to completion before Frames moves the input buffer, so text may point into it. An unknown
   op is ignored. */
static void OnText(Conn* c, const char* text, size_t n) {
  char op[32];
  CopyField(text, n, "op", op, sizeof op);
  if (strcmp(op, "rpc") == 0) return Relay(c, text, n);
  if (strcmp(op, "ping") == 0) return SendText(c, "{\"op\":\"pong\"}");
  if (strcmp(op, "hello") == 0) {
    CopyField(text, n, "nick", c->nick, sizeof c->nick);
    snprintf(c->user, sizeof c->user, "%llu", nextUser++);
    char out[64];
    snprintf(out, sizeof out, "{\"op\":\"welcome\",\"user\":\"%s\"}", c->user);
    return SendText(c, out);
  }
  if (strcmp(op, "join_or_create") == 0) return Join(c, text, n);
}

/* Leave comes first, so that the room no longer points at c when it is freed. The caller must not
   touch c afterwards. */
static void Drop(Conn* c) {
  Leave(c);
  epoll_ctl(epfd, EPOLL_CTL_DEL, c->fd, NULL);
  close(c->fd);
  free(c->out);
  free(c);
}

/* Returns 0 when the connection is to be dropped. */
static int Upgrade(Conn* c) {
  char* end = memmem(c->in, c->inUsed, "\r\n\r\n", 4);
  /* The headers may arrive in pieces: wait for more unless the buffer is already full without
     their end. */
  if (!end) return c->inUsed < IN_CAP;
  const char* k = memmem(c->in, (size_t)(end - c->in), "Sec-WebSocket-Key:", 18);
  if (!k) return 0;
  k += 18;
  while (*k == ' ') ++k;
  const char* ke = k;
  while (ke < end && *ke != '\r') ++ke;
  char joined[128];
  int jn = snprintf(joined, sizeof joined, "%.*s258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                    (int)(ke - k), k);
  uint8_t digest[20];
  Sha1Digest(joined, (size_t)jn, digest);
  char accept[32];
  Base64(digest, 20, accept);
  char reply[256];
  int rn = snprintf(reply, sizeof reply,
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                    "Connection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n",
                    accept);
  SendRaw(c, reply, (size_t)rn);
  c->upgraded = 1;
  /* Bytes after the blank line may already be frames. They move to the front, and the main loop
     runs Frames on them right after this returns. */
  size_t used = (size_t)(end + 4 - c->in);
  memmove(c->in, c->in + used, c->inUsed - used);
  c->inUsed -= used;
  return 1;
}

/* Handles every whole frame in the buffer; 0 to drop the connection. */
static int Frames(Conn* c) {
  size_t pos = 0;
  for (;;) {
    uint8_t* p = (uint8_t*)c->in + pos;
    size_t left = c->inUsed - pos;
    if (left < 2) break;
    int opcode = p[0] & 15;
    uint64_t len = p[1] & 127;
    size_t h = 2;
    if (len == 126) {
      if (left < 4) break;
      len = (uint64_t)p[2] << 8 | p[3];
      h = 4;
    } else if (len == 127) {
      if (left < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = len << 8 | p[2 + i];
      h = 10;
    }
    /* Client frames must be masked. 14 is the largest header with its mask (2 + 8 + 4), so an
       accepted frame fits the buffer whole; checking here also keeps the sum on the next line from
       overflowing. */
    if (!(p[1] & 0x80) || len > IN_CAP - 14) return 0;
    if (left < h + 4 + len) break;
    uint8_t* mask = p + h;
    char* body = (char*)p + h + 4;
    /* Only done once the frame is complete, because it is consumed in the same pass. Unmasking a
       partial frame would XOR its bytes a second time on the next call. */
    for (uint64_t i = 0; i < len; ++i) body[i] = (char)(body[i] ^ mask[i & 3]);
    if (opcode == 1) OnText(c, body, (size_t)len);
    else if (opcode == 9) SendFrame(c, 10, body, (size_t)len);
    else if (opcode == 8) return 0;
    pos += h + 4 + (size_t)len;
  }
  /* The unfinished frame moves to the front, so the next recv appends to it. */
  memmove(c->in, c->in + pos, c->inUsed - pos);
  c->inUsed -= pos;
  return 1;
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  struct rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  int port = argc > 1 ? atoi(argv[1]) : 0;
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(lfd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(lfd, 4096) != 0) {
    perror("listen");
    return 1;
  }
  epfd = epoll_create1(0);
  /* The NULL pointer marks the listening socket; connections carry their Conn. */
  struct epoll_event ev = {.events = EPOLLIN, .data.ptr = NULL};
  epoll_ctl(epfd, EPOLL_CTL_ADD, lfd, &ev);
  struct epoll_event events[256];
  for (;;) {
    int n = epoll_wait(epfd, events, 256, -1);
    for (int i = 0; i < n; ++i) {
      Conn* c = events[i].data.ptr;
      if (!c) {
        int fd;
        /* Accepts until the non-blocking listener has none left, so one wakeup can take in many
           connections. */
        while ((fd = accept4(lfd, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          /* Zeroing gives the right start: not upgraded, no room and both buffers empty. */
          Conn* fresh = calloc(1, sizeof *fresh);
          fresh->fd = fd;
          struct epoll_event cev = {.events = EPOLLIN, .data.ptr = fresh};
          epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &cev);
        }
        continue;
      }
      if (events[i].events & EPOLLOUT) {
        ssize_t k = send(c->fd, c->out, c->outUsed, MSG_NOSIGNAL);
        if (k > 0) {
          memmove(c->out, c->out + k, c->outUsed - (size_t)k);
          c->outUsed -= (size_t)k;
          if (c->outUsed == 0) WatchOut(c, 0);
        }
      }
      if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
        /* The space is never 0 here, which would make recv return 0 and look like a close: Upgrade
           refuses a full buffer, and Frames leaves less than one whole frame. */
        ssize_t k = recv(c->fd, c->in + c->inUsed, IN_CAP - c->inUsed, 0);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) {
          Drop(c);
          continue;
        }
        if (k < 0) continue;
        c->inUsed += (size_t)k;
        if (!c->upgraded && !Upgrade(c)) {
          Drop(c);
          continue;
        }
        if (c->upgraded && !Frames(c)) Drop(c);
      }
    }
  }
}
