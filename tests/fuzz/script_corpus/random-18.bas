Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &h4F
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(0) As Integer
Dim gsa(3) As Sprite
Const Limit = 31
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Do
    gsp = Surface1.NewSprite(gp, Floor(Rnd()), Limit)
  Loop Until Surface1.KeyTest(Key.Left)
  For i1 = ((gi * gi) + Twice(gi)) To gi
    gs = "t3"
    While Surface1.KeyTest(Key.Left)
      gsp = Surface1.NewSprite(gp, RGB((gi \ 55094) And 255, 0, 0), Twice((gi Mod &h5F)))
      gs = gs & gs & "t6"
      Exit While
    Wend
    If (Surface1.KeyTest(Key.Left) And gsp Is Nothing) Then gi = gi + 1 Else gs = ""
  Next
  ga(Surface1.ScrollX) = (Limit + RGB(Surface1.ScrollX And 255, 0, 0))
  gb = gsp Is Nothing
  Do
    While 8881 < (Len(gs) * Twice(-10))
      Do
        gsp = Surface1.NewSprite(gp, Abs(81077), (gi \ (9 Mod 19579)))
      Loop Until Twice(gi) < (Twice(-42) + (&hCF Mod gi))
      gsa(Abs(Limit)) = gsp
      Exit While
    Wend
    Select Case Abs(((45185 \ gi) * (4 + gi)))
      Case 0, 1
        Touch gsa(2)
      Case 2 To 5
        gs = Mid(gs & "t8", 1 + Abs(Len(gs & "t6") Mod 4))
      Case Else
        If False Then gi = gi + 1 Else gs = ""
    End Select
  Loop While Not Not gsp Is Nothing
  Touch gsa(3)
End Sub
Sub Surface1_NextFrame()
  Do
    gd = 28.5
    gsa(Floor(gd)) = gsp
  Loop Until Not True
  gsp.Close
  gsp = Surface1.NewSprite(gp, ((6 * &h0F) * Abs(gi)), Floor(gd))
  If True Then gi = gi + 1 Else gs = ""
  For i1 = 9 To (20877 + ga(gi))
    If ((gsp Is Nothing And (gb And gb)) And False) Then
      For i3 = gi To Twice((94464 * 25787)) Step -2
        gd = Sqr(Abs((38.5 / Abs(ga(&h9F)))))
      Next
    ElseIf Surface1.KeyTest(Key.Left) Then
      For i3 = Surface1.ScrollX To &h6F Step -1
        ga(Twice(RGB(Surface1.ScrollX And 255, 0, 0))) = Abs(Floor((gd / -2)))
        ga(Surface1.ScrollX) = gi
        ga(Surface1.ScrollX) = Surface1.ScrollX
      Next
    Else
    End If
    For i2 = RGB(ga(58487) And 255, 0, 0) To Twice(Limit)
      gsp.Close
      Touch gsa(0)
      While Surface1.KeyTest(Key.Left)
        gd = Sqr(Abs(Rnd()))
        gi = Abs(Twice(Twice((gi + &h3F))))
        Exit While
      Wend
    Next
    Do
      For i3 = (Len(gs) Mod (&h0F Mod gi)) To gi Step -2
        ga(Floor(gd)) = Abs((Abs(gi) \ Len(gs)))
        gd = Sqr(Abs(Sqr(Abs(gd))))
        If gsp Is Nothing Then Exit For
      Next
    Loop While (Surface1.KeyTest(Key.Left) And (gi < gi And gsp Is Nothing))
  Next
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Select Case (((gi * 92256) \ RGB(gi And 255, 0, 0)) Mod Limit)
    Case 0, 1
      Print Str(Abs(ga(gi)))
    Case 2 To 5
      Dim g0 As Graphics = Make(3).Graphics
      g0.ForeColor = Floor(Sin(gi))
      g0.FillRect (RGB(&h7F And 255, 0, 0) * gi), 0, 2, 2
      g0.Pixel(1, 1) = g0.Pixel(Floor(Sin(gi)), 0)
    Case Else
      gd = (4.5 / -75)
  End Select
  ga((Limit Mod (Limit \ (gi Mod gi)))) = ga(Limit)
  Do
    Select Case Limit
      Case 0, 1
        gp = Make(Floor(gd))
      Case 2 To 5
        gd = gd
      Case Else
        gsp.Group = (Surface1.ScrollX \ Limit)
    End Select
    For i2 = (RGB(gi And 255, 0, 0) + Abs(gi)) To Abs(Abs(27745)) Step -2
      gsp.Close
    Next
  Loop Until False
  Select Case ((-67 * (6 Mod gi)) \ ((gi * &h2F) + Len(gs)))
    Case 0, 1
      gsp = Surface1.NewSprite(gp, gi, Abs(gi))
    Case 2 To 5
      gsp.Group = Limit
    Case Else
  End Select
End Sub
