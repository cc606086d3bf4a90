// A small name server for tests: answers A queries over UDP from a table.
//
//   netbed_dns [--address A] [--port N] [--delay-ms N] [--ready-file PATH]
//              [--log PATH] [--one-address A | --silent] TABLE
//
// TABLE holds one "name address" pair per line; blank lines and lines that
// start with "#" are skipped. A name listed more than once gets all its
// addresses, in the table's order. Names compare without regard to letter
// case or a final dot. An A query for a listed name gets its addresses, any
// other type of query for it an empty answer, and a query for a name not
// listed NXDOMAIN. Every answer leaves after the delay (default 0 ms), on a
// timer queue: a delayed answer never holds up the queries behind it.
//
// With --one-address every A query, for any name, is answered with that one
// address (a captive portal, a hijacking resolver); with --silent no query
// is ever answered (a dead name server).
//
// Once the socket is bound the server writes "ready" to the ready file, so a
// caller can wait for it; from then on every query is answered. With --log
// each query is appended to the log as "name type" (type in decimal).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Table = std::map<std::string, std::vector<std::array<std::uint8_t, 4>>>;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAny = 255;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint8_t kRcodeFormErr = 1;
constexpr std::uint8_t kRcodeNxDomain = 3;
constexpr std::uint8_t kRcodeNotImp = 4;
constexpr std::size_t kMaxUdpAnswer = 512;
constexpr std::uint32_t kTtl = 1;

struct Options {
  std::string address = "127.0.0.1";
  int port = 53;
  int delay_ms = 0;
  std::string ready_file;
  std::string log_file;
  std::string table_file;
  std::optional<std::array<std::uint8_t, 4>> one_address;
  bool silent = false;
};

std::string Canonical(std::string name) {
  while (!name.empty() && name.back() == '.') name.pop_back();
  for (char& ch : name) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return name;
}

bool LoadTable(const std::string& path, Table& table) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "netbed_dns: cannot read table " << path << "\n";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream fields(line);
    std::string name, address;
    if (!(fields >> name) || name[0] == '#') continue;
    in_addr parsed{};
    if (!(fields >> address) || inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
      std::cerr << "netbed_dns: " << path << ":" << number << ": expected \"name address\"\n";
      return false;
    }
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &parsed.s_addr, 4);
    table[Canonical(name)].push_back(bytes);
  }
  return true;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v >> 16));
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Reads the question's name; returns the offset after it, or nothing when
// the name is malformed (compression is not expected in a question).
std::optional<std::size_t> ReadName(const std::vector<std::uint8_t>& msg, std::size_t pos,
                                    std::string& name) {
  name.clear();
  while (pos < msg.size()) {
    const std::uint8_t len = msg[pos++];
    if (len == 0) return pos;
    if ((len & 0xC0) != 0 || pos + len > msg.size()) return std::nullopt;
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(&msg[pos]), len);
    pos += len;
  }
  return std::nullopt;
}

// The answer to one query, or nothing for a message that is not a query.
std::optional<std::vector<std::uint8_t>> Answer(const std::vector<std::uint8_t>& query,
                                                const Table& table, std::ofstream* log,
                                                const Options& options) {
  if (query.size() < 12) return std::nullopt;
  const std::uint16_t flags = Get16(&query[2]);
  if ((flags & 0x8000) != 0) return std::nullopt;  // a response, not a query
  const std::uint16_t opcode = (flags >> 11) & 0xF;

  std::uint8_t rcode = 0;
  std::string name;
  std::uint16_t qtype = 0, qclass = 0;
  std::size_t question_end = 12;
  const Table::value_type* entry = nullptr;
  if (opcode != 0) {
    rcode = kRcodeNotImp;
  } else if (Get16(&query[4]) != 1) {
    rcode = kRcodeFormErr;
  } else if (auto end = ReadName(query, 12, name); !end || *end + 4 > query.size()) {
    rcode = kRcodeFormErr;
  } else {
    question_end = *end + 4;
    qtype = Get16(&query[*end]);
    qclass = Get16(&query[*end + 2]);
    if (log != nullptr) *log << name << " " << qtype << std::endl;
    static Table::value_type any{"", {}};
    auto it = table.find(Canonical(name));
    if (options.one_address) {
      any.second = {*options.one_address};
      entry = &any;
    } else if (it == table.end()) {
      rcode = kRcodeNxDomain;
    } else {
      entry = &*it;
    }
  }

  std::vector<std::uint8_t> out;
  out.insert(out.end(), query.begin(), query.begin() + 2);  // the id
  std::uint16_t out_flags = 0x8000 | static_cast<std::uint16_t>(opcode << 11) | 0x0400 |
                            (flags & 0x0100) | 0x0080 | rcode;
  const bool has_question = question_end > 12;
  std::size_t answers = 0;
  if (entry != nullptr && (qtype == kTypeA || qtype == kTypeAny) && qclass == kClassIn) {
    answers = entry->second.size();
    const std::size_t room = (kMaxUdpAnswer - question_end) / 16;
    if (answers > room) {
      answers = room;
      out_flags |= 0x0200;  // truncated
    }
  }
  Put16(out, out_flags);
  Put16(out, has_question ? 1 : 0);
  Put16(out, static_cast<std::uint16_t>(answers));
  Put16(out, 0);
  Put16(out, 0);
  if (has_question) out.insert(out.end(), query.begin() + 12, query.begin() + question_end);
  for (std::size_t i = 0; i < answers; ++i) {
    Put16(out, 0xC00C);  // the question's name
    Put16(out, kTypeA);
    Put16(out, kClassIn);
    Put32(out, kTtl);
    Put16(out, 4);
    out.insert(out.end(), entry->second[i].begin(), entry->second[i].end());
  }
  return out;
}

struct Due {
  Clock::time_point when;
  std::uint64_t order;
  sockaddr_in to;
  std::vector<std::uint8_t> bytes;
  bool operator>(const Due& other) const {
    return when != other.when ? when > other.when : order > other.order;
  }
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--address" && has_value) {
      options.address = argv[++i];
    } else if (arg == "--port" && has_value) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--delay-ms" && has_value) {
      options.delay_ms = std::atoi(argv[++i]);
    } else if (arg == "--ready-file" && has_value) {
      options.ready_file = argv[++i];
    } else if (arg == "--log" && has_value) {
      options.log_file = argv[++i];
    } else if (arg == "--one-address" && has_value) {
      in_addr parsed{};
      if (inet_pton(AF_INET, argv[++i], &parsed) != 1) return false;
      std::array<std::uint8_t, 4> bytes{};
      std::memcpy(bytes.data(), &parsed.s_addr, 4);
      options.one_address = bytes;
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (!arg.empty() && arg[0] != '-' && options.table_file.empty()) {
      options.table_file = arg;
    } else {
      return false;
    }
  }
  return !options.table_file.empty() && options.port > 0 && options.port < 65536 &&
         options.delay_ms >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: netbed_dns [--address A] [--port N] [--delay-ms N] "
                 "[--ready-file PATH] [--log PATH] [--one-address A | --silent] TABLE\n";
    return 2;
  }
  Table table;
  if (!LoadTable(options.table_file, table)) return 2;

  std::ofstream log;
  if (!options.log_file.empty()) log.open(options.log_file, std::ios::app);

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(static_cast<std::uint16_t>(options.port));
  if (fd < 0 || inet_pton(AF_INET, options.address.c_str(), &self.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    std::cerr << "netbed_dns: cannot listen on " << options.address << ":" << options.port << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  if (!options.ready_file.empty()) {
    const std::string temp = options.ready_file + ".tmp";
    std::ofstream(temp) << "ready\n";
    std::rename(temp.c_str(), options.ready_file.c_str());
  }

  std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
  std::uint64_t order = 0;
  const auto delay = std::chrono::milliseconds(options.delay_ms);
  std::vector<std::uint8_t> buffer(65536);
  while (true) {
    int timeout = -1;
    if (!due.empty()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due.top().when - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    }
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, timeout) < 0 && errno != EINTR) {
      std::cerr << "netbed_dns: poll: " << std::strerror(errno) << "\n";
      return 1;
    }
    while (true) {
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_len);
      if (got < 0) break;
      std::vector<std::uint8_t> query(buffer.begin(), buffer.begin() + got);
      auto answer = Answer(query, table, log.is_open() ? &log : nullptr, options);
      if (!answer || options.silent) continue;
      due.push({Clock::now() + delay, order++, from, std::move(*answer)});
    }
    const auto now = Clock::now();
    while (!due.empty() && due.top().when <= now) {
      const Due& next = due.top();
      sendto(fd, next.bytes.data(), next.bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&next.to), sizeof next.to);
      due.pop();
    }
  }
}
