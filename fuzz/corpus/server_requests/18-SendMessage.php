POST
/System/Blockbout/SendMessage.php
application/x-www-form-urlencoded
DeviceID=dev.Member&CrewID=1&PlayerName=Member%25202&Message=hello%2520%253ccolor%253dred%253ecrew%253c%252fcolor%253e&Secret=FTBv6WUXhsPar5kPJlRJVOZgHEBc0niq&LastMID=0&scra=099759d52b369571d4e0eb687992435e