#!/usr/bin/env bash
# The installed tollaver answering peers over TCP: device state, preset information,
# firmware update, exec, disco, get and the list of discovered devices; then get, set and
# a publication between two connections, a refused set, and a small file put into its
# working directory and got back. Runs inside the sandbox.
set -euo pipefail
source "$(dirname "$0")/tollaver.sh"
cd "$PROTOCOL_WORK"

tollaver_start device

# answers REQUEST REPLY: the request, on the client's connection, gets the reply.
protocol_connect client 127.0.0.1 4464
answers() {
    protocol_input client "$1"
    protocol_await client "$2"
}
answers 'getdevicestate {}' '@getdevicestate {"devicestate":"Running"}'
answers 'getpresetinfo {}' '@getpresetinfo {"isdirty":"False","path":""}'
protocol_poll 10 grep -q '^ Got getpreset request' device.out
protocol_expect "the preset request is told on standard output" 1 "$(grep -c '^ Got getpreset request' device.out)"
answers 'fwupdate {"arguments":"9"}' '@fwupdate {"error":"Firmware update not supported"}'
answers 'exec {"command":"reboot","path":"/x","arguments":["a"]}' \
    '@exec {"arguments":"command completed","command":"reboot","path":"/x"}'
answers 'exec {"command":"mute","path":"/x","arguments":{"level":"3"}}' \
    '@exec {"arguments":"command completed","command":"mute","path":"/x"}'
answers 'disco {"params":["classname","devicestate","guid","name","node"]}' \
    "@disco {\"classname\":\"sampleclass\",\"devicestate\":\"Running\",\"guid\":\"$TOLLAVER_GUID\",\"name\":\"dev1\"}"
answers 'get {"path":"/configuration/device/name"}' '@get {"path":"/configuration/device","value":{"name":"dev1"}}'
answers 'get {"path":"/configuration/device/node"}' '@get {"path":"/configuration/device","value":{"node":"500"}}'
answers 'list {"command":"discovered"}' '@list {"command":"discovered","endpoints":[]}'
protocol_expect "one reply a request, nothing else" 9 "$(wc -l < client.out)"
protocol_stop device 0
protocol_wait client 0

# A model with a parameter that publishes its changes, a read-only one and a secret one.
tollaver_start values 4464 '{"configuration":{"device":{"classname":"sampleclass","name":"","node":"500","devicestate":"","guid":"","version":"1.0","protocolversion":"3"}},
 "mix":{".type":"obj","gain":{".type":"param",".value":"0"},
        "serial":{".type":"param",".access":"ro",".value":"s1"},
        "key":{".type":"param",".access":"ro wo",".value":"k1"}}}'
protocol_connect a 127.0.0.1 4464
protocol_connect b 127.0.0.1 4464
protocol_input a 'subscribe {"path":"/mix/gain"}'
protocol_await a '@subscribe {"path":"/mix","value":{"gain":"0"}}'
protocol_input b 'get {"path":"/mix/gain"}'
protocol_await b '@get {"path":"/mix","value":{"gain":"0"}}'
protocol_input b 'set {"path":"/mix/gain","value":"5"}'
protocol_await b '@set {"path":"/mix","value":{"gain":"5"}}'
protocol_await a 'publish {"path":"/mix","value":{"gain":"5"}}'
protocol_input a '@publish {}'
protocol_input a 'get {"path":"/mix/gain"}'
protocol_await a '@get {"path":"/mix","value":{"gain":"5"}}'

protocol_input b 'set {"path":"/mix/serial","value":"x"}'
protocol_await b '@set {"path":"/mix","value":{"serial":{"error":"Path not found."}}}'
protocol_input b 'set {"path":"/mix/key","value":"secret"}'
protocol_await b '@set {"path":"/mix","value":{"key":{"error":"Path not found."}}}'
protocol_expect "a refused set is told on standard output" 1 \
    "$(grep -c 'Unable to set path /mix/serial to value x$' values.out)"
protocol_expect "a refused secret is told masked" 1 "$(grep -c 'Unable to set path /mix/key to value \*\*\*$' values.out)"
protocol_expect "the secret never shows" 0 "$(cat values.out values/*.log | grep -c secret || true)"
protocol_input b 'get {"path":"/mix/serial"}'
protocol_await b '@get {"path":"/mix","value":{"serial":"s1"}}'

# A small file into the working directory and back, in blocks of Base64.
protocol_input b 'putfile {"State":"Begin","path":"small.bin","length":"3","blocksize":"1024"}'
protocol_await b '@putfile {"blocksize":"1024"}'
protocol_input b 'block {"blockno":"1","data":"QUJD"}'
protocol_await b '@block {"blockno":"1"}'
protocol_input b 'putfile {"State":"End","length":"4","checksum":"0"}'
protocol_await b '@putfile {"ip":"127.0.0.1"}'
protocol_expect "the file is in the working directory" ABC "$(cat values/small.bin)"
protocol_input b 'getfile {"State":"Begin","path":"small.bin","blocksize":"1024"}'
protocol_await b '@getfile {"blocksize":"1024","length":"3"}'
protocol_await b 'block {"blockno":"1","data":"QUJD"}'
protocol_input b '@block {"blockno":"1"}'
protocol_await b 'block {}'
protocol_input b '@block {}'
protocol_input b 'getfile {"State":"End","length":"4","checksum":"0"}'
protocol_await b '@getfile {}'

protocol_stop values 0
protocol_wait a 0
protocol_wait b 0
protocol_finish
