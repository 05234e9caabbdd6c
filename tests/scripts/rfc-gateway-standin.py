#!/usr/bin/env python3
"""A local RFC gateway for the tests of the SAP bridge: speaks the bridge's line protocol (one JSON
object a line) over TLS on 127.0.0.1 and an ephemeral port, serves tables from a fixture file and
appends every call it gets to a calls file. Prints the port on the first line of its output and
serves until its input closes.

Fixture: {"users": {name: password}, "modules": [names],
          "tables": {name: {"fields": [{"name", "length"}], "rows": [[texts]],
                            "generate": n (rows of "<field><row>" instead), "failafter": n}}}
"""
import argparse
import json
import re
import socketserver
import ssl
import sys
import threading

WHERE = re.compile(r"^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$")


class Gateway(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that refuses the certificate or goes away mid-read is part of the tests.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--calls", required=True)
    args = parser.parse_args()
    with open(args.fixture, encoding="utf-8") as f:
        fixture = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    lock = threading.Lock()
    counter = [0]

    def record(entry):
        with lock:
            with open(args.calls, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def table_rows(table):
        if "generate" in table:
            names = [f["name"] for f in table["fields"]]
            return ([n + str(i) for n in names] for i in range(table["generate"]))
        return iter(table.get("rows", []))

    class Handler(socketserver.StreamRequestHandler):
        def setup(self):
            self.connection = context.wrap_socket(self.request, server_side=True)
            self.rfile = self.connection.makefile("rb")
            self.wfile = self.connection.makefile("wb")

        def send(self, obj):
            self.wfile.write((json.dumps(obj, ensure_ascii=False, separators=(",", ":")) + "\n").encode("utf-8"))

        def handle(self):
            with lock:
                counter[0] += 1
                number = counter[0]
            record({"op": "connect", "connection": number})
            try:
                self.serve(number)
            except (OSError, ValueError):
                pass
            finally:
                record({"op": "close", "connection": number})

        def serve(self, number):
            logged_on = False
            for line in self.rfile:
                request = json.loads(line.decode("utf-8"))
                op = request.get("op")
                entry = {k: v for k, v in request.items() if k != "password"}
                entry["connection"] = number
                record(entry)
                if op == "logon":
                    users = fixture.get("users", {})
                    if request.get("protocol") != 2:
                        self.send({"error": "Unsupported protocol"})
                    elif users.get(request.get("user")) != request.get("password"):
                        self.send({"error": "Name or password is incorrect (repeat logon)"})
                    else:
                        logged_on = True
                        self.send({"ok": True})
                elif not logged_on:
                    self.send({"error": "Not logged on"})
                elif op == "call":
                    self.call(request)
                elif op == "read":
                    self.read(request)
                else:
                    self.send({"error": "Unknown request " + str(op)})
                self.wfile.flush()

        def call(self, request):
            if request.get("function") != "FUNCTION_EXISTS":
                self.send({"error": "Function module " + str(request.get("function")) + " not found"})
            elif request.get("exports", {}).get("FUNCNAME") in fixture.get("modules", []):
                self.send({"ok": True})
            else:
                self.send({"error": "FU_NOT_FOUND"})

        def read(self, request):
            if request["function"] not in fixture.get("modules", []):
                return self.send({"error": "Function module " + request["function"] + " not found"})
            table = fixture["tables"].get(request["table"])
            if table is None:
                return self.send({"error": "Table " + request["table"] + " does not exist"})
            names = [f["name"] for f in table["fields"]]
            wanted = request["fields"] or names
            for name in wanted:
                if name not in names:
                    return self.send({"error": "Field " + name + " is not part of table " + request["table"]})
            where = request["where"]
            test = None
            if where:
                match = WHERE.match(where)
                if not match or match.group(1) not in names:
                    return self.send({"error": "The where clause '" + where + "' is not valid"})
                column, value = names.index(match.group(1)), match.group(2).replace("''", "'")
                test = lambda row: row[column] == value
            lengths = {f["name"]: f["length"] for f in table["fields"]}
            self.send({"fields": [{"name": n, "length": lengths[n]} for n in wanted]})
            picks = [names.index(n) for n in wanted]
            limit, size = request["rowcount"], request["packagesize"]
            fail = table.get("failafter")
            package, sent = [], 0
            for row in table_rows(table):
                if test and not test(row):
                    continue
                if limit and sent >= limit:
                    break
                if fail is not None and sent >= fail:
                    self.send({"rows": package}) if package else None
                    return self.send({"error": "Connection to the SAP system was lost"})
                package.append([row[i] for i in picks])
                sent += 1
                if size and len(package) >= size:
                    self.send({"rows": package})
                    package = []
            if package:
                self.send({"rows": package})
            self.send({"end": True})

    server = Gateway(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
