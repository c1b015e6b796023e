# Sourced by the scripts that start valcor-server on port 0. server_port FILE PID waits until the
# server, writing its standard error to FILE, reports the address it listens on, and prints the port.
# A server that ends first, or says nothing within ten seconds, is an error with its output shown.
server_port() {
    for _ in $(seq 200); do
        port="$(sed -n 's/^valcor-server listening on .*:\([0-9][0-9]*\) (.*/\1/p' "$1" | head -1)"
        if [ -n "$port" ]; then
            echo "$port"
            return 0
        fi
        kill -0 "$2" 2>/dev/null || break
        sleep 0.05
    done
    echo "valcor-server reported no port; its output:" >&2
    cat "$1" >&2
    return 1
}
