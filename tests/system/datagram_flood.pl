#!/usr/bin/env perl
# Forged datagrams beside honest askers, as senders on a device's network could send them.
#
#   datagram_flood.pl --to ADDRESS --seconds S [--flood 'RATE LINE ADDRESS...']... [--ask 'ADDRESS LINE']...
#
# Each --flood group sends LINE RATE times a second in all, in turn from each of its
# ADDRESSes; each --ask sends LINE once a second from its ADDRESS. Every socket is bound on
# the discovery port 4197 of its address (IPv4 or IPv6), where the device's answers come,
# and every answer is counted. After S seconds the answers are taken for two seconds more.
# Prints one line per flood address, "flood ADDRESS sent BYTES received BYTES answers N",
# and one per asker, "ask ADDRESS asked N answered M" (an ask is answered when an answer
# arrived before the next ask, or within the two seconds after the last one).
use strict;
use warnings;
use Getopt::Long;
use IO::Select;
use IO::Socket::IP;
use Socket qw(SOCK_DGRAM);
use Time::HiRes qw(time);

my ($to, $seconds, @floods, @asks) = ('', 0);
GetOptions('to=s' => \$to, 'seconds=f' => \$seconds, 'flood=s' => \@floods, 'ask=s' => \@asks)
    or die "bad arguments\n";
die "--to and --seconds are needed\n" unless $to ne '' && $seconds > 0;
my $port = 4197;

sub bound {
    my ($address) = @_;
    my $socket = IO::Socket::IP->new(LocalHost => $address, LocalPort => $port, Proto => 'udp', Type => SOCK_DGRAM,
                                     PeerHost => $to, PeerPort => $port, ReuseAddr => 1);
    die "$address: $@\n" unless $socket;
    return $socket;
}

my (%sent, %received, %answers, %bySocket);
my @groups;
for my $spec (@floods) {
    my ($rate, $line, @addresses) = split ' ', $spec;
    $line =~ s/\\x20/ /g;
    my @sockets = map { my $s = bound($_); $bySocket{$s} = $_; $s } @addresses;
    push @groups, {rate => $rate, line => "$line\n", sockets => \@sockets, count => 0};
}
my @askers;
for my $spec (@asks) {
    my ($address, $line) = split ' ', $spec, 2;
    my $socket = bound($address);
    $bySocket{$socket} = $address;
    push @askers, {address => $address, socket => $socket, line => "$line\n", asked => 0, answered => 0,
                   pending => 0};
}
my $select = IO::Select->new(keys %bySocket ? (map { @{$_->{sockets}} } @groups) : (), map { $_->{socket} } @askers);
my %askerOf = map { $_->{socket} => $_ } @askers;

sub take {
    my ($wait) = @_;
    for my $socket ($select->can_read($wait)) {
        my $bytes = '';
        $socket->recv($bytes, 65536);
        my $address = $bySocket{$socket};
        $received{$address} += length $bytes;
        $answers{$address}++;
        if (my $asker = $askerOf{$socket}) {
            if ($asker->{pending}) { $asker->{answered}++; $asker->{pending} = 0 }
        }
    }
}

my $start = time;
my $nextAsk = $start;
while ((my $now = time) < $start + $seconds) {
    for my $group (@groups) {
        my $due = int(($now - $start) * $group->{rate});
        my $burst = 0;
        while ($group->{count} < $due && $burst++ < 200) {
            my $socket = $group->{sockets}[$group->{count} % @{$group->{sockets}}];
            $sent{$bySocket{$socket}} += $socket->send($group->{line}) // 0;
            $group->{count}++;
        }
    }
    if ($now >= $nextAsk) {
        for my $asker (@askers) {
            $asker->{socket}->send($asker->{line});
            $asker->{asked}++;
            $asker->{pending} = 1;
        }
        $nextAsk += 1;
    }
    take(0.001);
}
my $end = time + 2;
while ((my $left = $end - time) > 0) { take($left) }

for my $group (@groups) {
    for my $socket (@{$group->{sockets}}) {
        my $address = $bySocket{$socket};
        printf "flood %s sent %d received %d answers %d\n", $address, $sent{$address} // 0, $received{$address} // 0,
            $answers{$address} // 0;
    }
}
printf "ask %s asked %d answered %d\n", $_->{address}, $_->{asked}, $_->{answered} for @askers;
