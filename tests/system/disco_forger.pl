#!/usr/bin/env perl
# Forged disco replies naming endpoints that never answer, as a sender on a device's network
# could send them, until it is stopped (SIGTERM).
#
#   disco_forger.pl --to ADDRESS --rate R --kind dead|silent --ports N ADDRESS...
#
# On each ADDRESS it listens on N ports from 20000 on: "dead" ones take no connection (a
# listener whose queue is full drops every connect, which stays under way), "silent" ones
# take every connection and never send a byte (nothing accepts them: the kernel holds them). Then it sends R disco replies a second in all, in turn from each ADDRESS and each of
# its ports, each reply from the address it names, with a new GUID each time. Prints
# "ready" once the listeners are up and, when stopped, "sent N".
use strict;
use warnings;
use Getopt::Long;
use IO::Socket::INET;
use Time::HiRes qw(time sleep);

my ($to, $rate, $kind, $ports) = ('', 0, '', 0);
GetOptions('to=s' => \$to, 'rate=f' => \$rate, 'kind=s' => \$kind, 'ports=i' => \$ports) or die "bad arguments\n";
my @addresses = @ARGV;
die "--to, --rate, --kind dead|silent, --ports and addresses are needed\n"
    unless $to ne '' && $rate > 0 && $kind =~ /^(dead|silent)$/ && $ports > 0 && @addresses;

my (@held, @senders, @endpoints);
for my $address (@addresses) {
    for my $port (20000 .. 20000 + $ports - 1) {
        my $listener = IO::Socket::INET->new(LocalAddr => $address, LocalPort => $port, Listen => $kind eq 'dead' ? 1 : 128,
                                             ReuseAddr => 1)
            or die "$address:$port: $!\n";
        push @held, $listener;
        if ($kind eq 'dead') {
            # The two connections a queue of one holds: every later connect is dropped unanswered.
            for (1 .. 2) {
                my $filler = IO::Socket::INET->new(PeerAddr => $address, PeerPort => $port) or die "filler: $!\n";
                push @held, $filler;
            }
        }
        push @endpoints, [$address, $port];
    }
    my $sender = IO::Socket::INET->new(Proto => 'udp', LocalAddr => $address, PeerAddr => $to, PeerPort => 4197)
        or die "$address: $!\n";
    push @senders, $sender;
}
$| = 1;
print "ready\n";

my $stop = 0;
$SIG{TERM} = sub { $stop = 1 };
my ($sent, $start) = (0, time);
while (!$stop) {
    my $due = int((time - $start) * $rate);
    while ($sent < $due && !$stop) {
        # In turn from each address, each time naming the next of its ports.
        my $endpoint = $endpoints[($sent % @addresses) * $ports + int($sent / @addresses) % $ports];
        my ($address, $port) = @$endpoint;
        my $guid = sprintf '%08x-dead-4bad-8bad-%012x', $$, $sent;
        my $reply = sprintf '@disco {"classname":"forged","dhcp":"static","gateway":"127.0.0.1","guid":"%s",'
            . '"ip":"%s","name":"forged","port":"%d","subnetmask":"255.0.0.0"}' . "\n", $guid, $address, $port;
        $senders[$sent % @addresses]->send($reply);
        $sent++;
    }
    sleep 0.005;
}
print "sent $sent\n";
